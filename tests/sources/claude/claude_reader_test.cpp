/*
 * Tests the reader that turns an account's stored login record into usage buckets. The reader
 * loads the OAuth record from the account's folder, asks a scripted fake server for usage, and
 * renews an expiring or rejected token at the token endpoint. It then merges the renewed tokens
 * back into the record on disk. The ClaudeFetch fixture points the reader at a temporary home and
 * that server, with a clock fixed at kNow, so every expiry comparison is deterministic.
 * Namespace-scope helpers make aged lock folders or links, and LockHolder runs a shell that takes
 * a lock on command, so the tests can check how the reader works alongside the `claude` tool's
 * locks.
 */
#include <date/date.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/modes/probe_claude.hpp"
#include "platform/child_process.hpp"
#include "platform/paths.hpp"
#include "sources/claude/claude_reader.hpp"
#include "sources/claude/fake_claude.hpp"
#include "support/temp_home.hpp"

namespace omrivi {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FakeClaude;
using testing::Reply;

// Expiry times in these tests derive from this value in milliseconds: a token living 3600 s is
// stored as (1'800'000'000 + 3600) * 1000 = 1'800'003'600'000.
constexpr double kNow = 1'800'000'000;  // the reader's clock in every test here
// The paths the fake server answers on; its scripts and its request logs are both keyed by them.
constexpr const char* kUsagePath = FakeClaude::kUsagePath;
constexpr const char* kTokenPath = FakeClaude::kTokenPath;

// The usage answer most tests script. Five-hour utilization 18 gives a bucket with used 18 and
// remaining 82; the seven-day window has a null reset and still counts as a second window.
constexpr const char* kUsage =
    R"({"five_hour":{"utilization":18,"resets_at":"2026-09-16T23:00:00.008333+00:00"},)"
    R"("seven_day":{"utilization":2,"resets_at":null}})";
// The renewal answer most tests script: it has no refresh token, so the stored refresh token must
// be kept.
constexpr const char* kRenewed = R"({"access_token":"new-token","expires_in":3600})";

// Expected when the record cannot be read or has no usable refresh token; the tests compare error
// texts verbatim, so any change to the reader's wording must be made here too.
constexpr const char* kLoginUnavailable =
    "A Claude-bejelentkezés nem érhető el. Jelentkezz be újra. Ha a Kulcskarika hozzáférést kér, "
    "engedélyezd.";
// The same as the command line prints it on Linux, where the login lives in a file.
constexpr const char* kLoginUnavailableShown =
    "A Claude-bejelentkezés nem érhető el a claude eszköz hitelesítési fájljában. Jelentkezz be "
    "újra.";
// kRejected and kRenewFailed are the texts that come with a recovery command in the tests that
// check one; the others carry none.
constexpr const char* kRejected =
    "A Claude elutasította a keret lekérdezését. Jelentkezz be újra az alábbi lépésekkel.";
constexpr const char* kRenewFailed =
    "A Claude-bejelentkezést nem sikerült megújítani. Jelentkezz be újra az alábbi lépésekkel.";
constexpr const char* kFormatChanged =
    "A Claude válaszának formátuma megváltozott; az Omrivi frissítése szükséges lehet.";
constexpr const char* kNoPercentage =
    "A Claude nem adott vissza százalékos keretet ehhez a fiókhoz.";
constexpr const char* kSaveFailed =
    "A Claude-bejelentkezést nem sikerült menteni a Kulcskarikába. Jelentkezz be újra, és "
    "engedélyezd a Kulcskarika hozzáférését, ha kéri.";
// Reported when the outer bound or a lock wait runs out, whereas a transfer that exceeds its own
// total, is refused or uses an unsupported scheme is reported as kUnreachable.
constexpr const char* kTimedOut = "A Claude lekérdezése túllépte az időkorlátot.";
constexpr const char* kUnreachable = "A Claude nem érhető el. Ellenőrizd az internetkapcsolatot.";

// Arrays nested `levels` deep: deeper than the stack of a recursive reader allows.
std::string nested(std::size_t levels) {
    // For example, nested(2) is "[[]]"; 100000 levels make a 200000-character string that stays
    // small in bytes but is very deep.
    return std::string(levels, '[') + std::string(levels, ']');
}

// The usage failure for an unexpected status; the status is embedded, so 500 gives the text with
// "HTTP 500".
std::string requestFailed(int status) {
    return "A Claude keretlekérdezés nem sikerült (HTTP " + std::to_string(status) + ").";
}

// The token endpoint's counterpart, used for failures other than a rejected grant; these carry no
// recovery command.
std::string refreshFailed(int status) {
    return "A Claude-bejelentkezés frissítése nem sikerült (HTTP " + std::to_string(status) +
           "). Később újrapróbáljuk.";
}

// The oauth object of a stored record whose token expires `seconds` after kNow.
nlohmann::ordered_json oauthExpiringIn(double seconds) {
    // expiresAt is in milliseconds: seconds = 3600 gives 1'800'003'600'000, and a negative value
    // gives a time already past. Scopes and subscriptionType are present so that renewal tests can
    // check what survives.
    return {{"accessToken", "old-token"},
            {"refreshToken", "refresh-1"},
            {"expiresAt", (kNow + seconds) * 1000},
            {"scopes", {"user:inference", "user:profile"}},
            {"subscriptionType", "max"}};
}

// Each test gets a fresh temporary home, fake server and child slot. The fallback account reads
// its record from the home's .claude folder, which is where writeRecord puts it.
class ClaudeFetch : public ::testing::Test {
  protected:
    // Builds fresh options on each call, so a test can change one field without affecting the
    // others. The slot is passed as a mutable pointer, so a later slot.stop() in a test is seen by
    // every reader built from these options.
    ClaudeReader::Options options() const {
        ClaudeReader::Options result;
        result.home = home.path();
        result.usageUrl = server.url(kUsagePath);
        result.tokenUrl = server.url(kTokenPath);
        result.slot = const_cast<platform::ChildSlot*>(&slot);
        result.now = [] { return kNow; };
        return result;
    }

    // Wraps the oauth object beside an mcpOAuth entry that holds a string and a non-integer
    // number, so the tests can check that the reader writes unrelated parts back unchanged.
    // ordered_json keeps insertion order, so dumps can be compared byte for byte.
    static std::string recordText(const nlohmann::ordered_json& oauth) {
        nlohmann::ordered_json record = {{"claudeAiOauth", oauth},
                                         {"mcpOAuth", {{"server", {{"token", "m"}, {"n", 1.5}}}}}};
        return record.dump();
    }

    // Mode 0600 matches what a renewal must keep; AnAnswerInHandOutwaitsTheWriteLockAndIsStored
    // checks the mode after writing.
    void writeRecord(const nlohmann::ordered_json& oauth) {
        home.writeFile(".claude/.credentials.json", recordText(oauth), 0600);
    }

    // As the `claude` tool stores a renewal: a whole new file renamed over the old one, so a
    // reader never sees it half written.
    void replaceRecord(const nlohmann::ordered_json& oauth) {
        // The new text goes to a sibling name first. The rename then swaps the file in one step,
        // which gives the path a new inode.
        const std::string fresh =
            home.writeFile(".claude/.credentials.json.holder", recordText(oauth), 0600);
        ::rename(fresh.c_str(), (folder() + "/.credentials.json").c_str());
    }

    // Raw text, so tests can assert the file is byte-identical when nothing should have been
    // written.
    std::string stored() const { return home.read(".claude/.credentials.json"); }
    std::string folder() const { return home.path() + "/.claude"; }

    // The `claude` tool's lock folders: its renewal lock, the one of its older versions
    // beside the account's folder, its write lock.
    std::string renewalLock() const { return folder() + "/.oauth_refresh.lock"; }
    // Lies beside the account folder rather than inside it: for the fallback account this is the
    // home's ".claude.lock".
    std::string olderRenewalLock() const { return folder() + ".lock"; }
    std::string writeLock() const { return folder() + "/.storage-write.lock"; }

    // The file names in the account's folder, sorted.
    std::vector<std::string> folderNames() const {
        // Used to assert that no lock, owner or temporary file is left behind after a renewal.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Parsed unordered because callers compare values, not key order.
    json storedOauth() const { return json::parse(stored())["claudeAiOauth"]; }

    // A renewal that replaces the file by rename changes this number, so an unchanged inode shows
    // the file was not even rewritten with the same bytes. The stat result is ignored, so a
    // missing file reads as inode 0.
    ino_t storedInode() const {
        struct stat info {};
        ::stat((home.path() + "/.claude/.credentials.json").c_str(), &info);
        return info.st_ino;
    }

    // lstat reports a link's own mode, not its target's. Masking with 07777 keeps the permission,
    // setuid, setgid and sticky bits.
    int storedMode() const {
        struct stat info {};
        ::lstat((home.path() + "/.claude/.credentials.json").c_str(), &info);
        return static_cast<int>(info.st_mode & 07777);
    }

    // Expects fetch to throw UsageError. If it returns, this records a non-fatal failure and
    // returns an error with empty text, so the caller's own comparisons fail as well instead of
    // crashing.
    UsageError failure(const ClaudeReader::Options& withOptions) {
        try {
            ClaudeReader::fetch(account, withOptions);
        } catch (const UsageError& error) {
            return error;
        }
        ADD_FAILURE() << "the fetch should have failed";
        return UsageError("");
    }
    UsageError failure() { return failure(options()); }

    // The Authorization header of every usage request, in order. at() throws if any request lacked
    // the header.
    std::vector<std::string> bearers() const {
        std::vector<std::string> result;
        for (const auto& request : server.requests(kUsagePath))
            result.push_back(request.headers.at("Authorization"));
        return result;
    }

    testing::TempHome home;
    FakeClaude server;
    platform::ChildSlot slot;
    const ClaudeAccount account = ClaudeAccount::fallback();
};

// The token is valid for an hour, so there must be no token request and the file must stay
// byte-identical. The exact map comparison fails on any extra or missing header.
TEST_F(ClaudeFetch, SendsExactlyTheUsageHeadersAndNoBody) {
    writeRecord(oauthExpiringIn(3600));
    const std::string before = stored();
    server.script(kUsagePath, {{200, kUsage}});
    const BucketMap buckets = ClaudeReader::fetch(account, options());
    ASSERT_EQ(buckets.size(), 1u);
    EXPECT_EQ(buckets.at("claude").remaining(), 82);

    const auto requests = server.requests(kUsagePath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[0].headers,
              (std::map<std::string, std::string>{
                  {"Authorization", "Bearer old-token"},
                  {"anthropic-beta", "oauth-2025-04-20"},
                  {"User-Agent", std::string("Omrivi/") + platform::applicationVersion()}}));
    EXPECT_TRUE(server.requests(kTokenPath).empty());
    EXPECT_EQ(stored(), before);
}

// The second body adds a limits entry but still yields two windows, so only five_hour and
// seven_day count as windows. "{}" has no percentage at all, while wrong types, non-objects,
// non-JSON, very deep nesting and 4 MiB of brackets must all end as kFormatChanged rather than
// crash the reader.
TEST_F(ClaudeFetch, DecodesTheAnswerOrReportsWhyNot) {
    writeRecord(oauthExpiringIn(3600));
    struct Case {
        std::string body;
        std::optional<int> used;  // none: fails with `error`
        std::size_t windows = 0;
        std::string error;
    };
    const Case cases[] = {
        {kUsage, 18, 2, ""},
        {R"({"five_hour":{"utilization":10,"resets_at":"2026-10-21T18:00:00+00:00"},)"
         R"("seven_day":{"utilization":0},"limits":[{"kind":"weekly_scoped","percent":52,)"
         R"("model":{"display_name":"Opus"}}]})",
         10, 2, ""},
        {"{}", std::nullopt, 0, kNoPercentage},
        {R"({"five_hour":{"utilization":"18"}})", std::nullopt, 0, kFormatChanged},
        {R"({"five_hour":5})", std::nullopt, 0, kFormatChanged},
        {"[]", std::nullopt, 0, kFormatChanged},
        {"<html>", std::nullopt, 0, kFormatChanged},
        {"", std::nullopt, 0, kFormatChanged},  // an empty body is a body
        {R"({"five_hour":{"utilization":18},"x":)" + nested(100000) + "}", std::nullopt, 0,
         kFormatChanged},
        {std::string(4 << 20, '['), std::nullopt, 0, kFormatChanged},
    };
    // The same path is rescripted on each pass; the record stays valid throughout, so every pass
    // makes exactly one usage request.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        server.script(kUsagePath, {{200, c.body}});
        if (c.used) {
            const auto bucket = ClaudeReader::fetch(account, options()).at("claude");
            EXPECT_EQ(bucket.used(), c.used);
            EXPECT_EQ(bucket.windows().size(), c.windows);
        } else {
            EXPECT_EQ(failure().text, c.error);
        }
    }
}

// The raw server closes after a 200 status line with no body. This counts as a failed request with
// status 200, unlike the empty body the fake server sends in the previous test, which is decoded
// and fails as kFormatChanged.
TEST_F(ClaudeFetch, AnAnswerWithoutAnyBodyIsAFailedRequest) {
    writeRecord(oauthExpiringIn(3600));
    testing::RawServer raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    auto withRaw = options();
    withRaw.usageUrl = raw.url(kUsagePath);
    EXPECT_EQ(failure(withRaw).text, requestFailed(200));
}

// A 403 asks to sign in with the fallback account's recovery command. A 302 is reported as a
// failure and its Location is never followed, as the empty /elsewhere log shows. None of these
// statuses triggers a renewal or changes the file.
TEST_F(ClaudeFetch, MapsStatusesToErrorsWithoutFollowingRedirections) {
    writeRecord(oauthExpiringIn(3600));
    const std::string before = stored();
    server.script("/elsewhere", {{200, kUsage}});
    struct Case {
        Reply reply;
        std::string error;
        std::optional<std::string> recovery;
    };
    const Case cases[] = {
        {{403, "{}"}, kRejected, "claude auth login"},
        {{500, "oops"}, requestFailed(500), std::nullopt},
        {{302, "", {{"Location", server.url("/elsewhere")}}}, requestFailed(302), std::nullopt},
        {{204, ""}, requestFailed(204), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.status);
        server.script(kUsagePath, {c.reply});
        const auto error = failure();
        EXPECT_EQ(error.text, c.error);
        EXPECT_EQ(error.recoveryCommand, c.recovery);
    }
    EXPECT_TRUE(server.requests("/elsewhere").empty());
    EXPECT_TRUE(server.requests(kTokenPath).empty());
    EXPECT_EQ(stored(), before);
}

// A 401 leads to exactly one renewal and one retry with the new bearer, and the renewed token is
// written to the record.
TEST_F(ClaudeFetch, ARejectedTokenIsRenewedOnceAndTriedAgain) {
    writeRecord(oauthExpiringIn(3600));
    server.script(kTokenPath, {{200, kRenewed}});
    server.script(kUsagePath, {{401, "{}"}, {200, kUsage}});
    EXPECT_EQ(ClaudeReader::fetch(account, options()).at("claude").used(), 18);
    EXPECT_EQ(server.requests(kTokenPath).size(), 1u);
    EXPECT_EQ(bearers(), (std::vector<std::string>{"Bearer old-token", "Bearer new-token"}));
    EXPECT_EQ(storedOauth()["accessToken"], "new-token");
}

// This account has its own folder; its record is written without an explicit mode. A second 401
// after the renewal is final: one token request, two usage requests, and the recovery command
// comes from this account.
TEST_F(ClaudeFetch, ASecondRejectionAsksToSignInAgain) {
    const ClaudeAccount work{"w", home.path() + "/.claude-work", "Fernhollow", "claude_team"};
    nlohmann::ordered_json record = {{"claudeAiOauth", oauthExpiringIn(3600)}};
    home.writeFile(".claude-work/.credentials.json", record.dump());
    server.script(kTokenPath, {{200, kRenewed}});
    server.script(kUsagePath, {{401, "{}"}});
    try {
        ClaudeReader::fetch(work, options());
        FAIL();
    } catch (const UsageError& error) {
        EXPECT_EQ(error.text, kRejected);
        EXPECT_EQ(error.recoveryCommand, work.recoveryCommand());
    }
    EXPECT_EQ(server.requests(kTokenPath).size(), 1u);
    EXPECT_EQ(server.requests(kUsagePath).size(), 2u);
}

// Waits shorter than 300 s, past dates and a missing header all become 300 s in these cases. The
// header name is matched case-insensitively, and an overflowing number is capped at kMaximum.
TEST_F(ClaudeFetch, ARateLimitCarriesTheWaitItAsksFor) {
    writeRecord(oauthExpiringIn(3600));
    // An HTTP date ten minutes after kNow must yield 600, which holds only if the reader measures
    // it against options().now rather than the wall clock.
    const auto inTenMinutes = date::format(
        "%a, %d %b %Y %H:%M:%S GMT",
        date::sys_seconds(std::chrono::seconds(static_cast<std::int64_t>(kNow) + 600)));
    const std::pair<std::vector<std::pair<std::string, std::string>>, double> cases[] = {
        {{{"Retry-After", "120"}}, 300},
        {{{"retry-after", "600"}}, 600},
        {{{"Retry-After", inTenMinutes}}, 600},
        {{{"Retry-After", "Thu, 01 Jan 1970 00:00:00 GMT"}}, 300},
        {{}, 300},
        {{{"Retry-After", "1e400"}}, ClaudeRateLimitError::kMaximum},
    };
    for (const auto& [headers, wait] : cases) {
        server.script(kUsagePath, {{429, "{}", headers}});
        try {
            ClaudeReader::fetch(account, options());
            ADD_FAILURE();
        } catch (const ClaudeRateLimitError& error) {
            EXPECT_EQ(error.retryAfter, wait);
            EXPECT_STREQ(error.what(),
                         "A Claude ritkább lekérdezést kér. Később automatikusan újrapróbáljuk.");
        }
    }
}

// 119 s renews and 121 s does not, so the boundary is 120 s after kNow; a token expired a day ago
// renews. A missing expiresAt, or one given as a string, is treated as not expiring.
TEST_F(ClaudeFetch, RenewsOnlyWhenTheTokenExpiresWithinTwoMinutes) {
    server.script(kTokenPath, {{200, kRenewed}});
    server.script(kUsagePath, {{200, kUsage}});
    const std::pair<nlohmann::ordered_json, bool> cases[] = {
        {oauthExpiringIn(119), true},
        {oauthExpiringIn(121), false},
        {oauthExpiringIn(-86400), true},
        {{{"accessToken", "old-token"}, {"refreshToken", "refresh-1"}}, false},
        {{{"accessToken", "old-token"}, {"refreshToken", "r"}, {"expiresAt", "0"}}, false},
    };
    for (const auto& [oauth, renews] : cases) {
        SCOPED_TRACE(oauth.dump());
        writeRecord(oauth);
        // The server's log accumulates across cases, so only the growth since this point is
        // compared.
        const auto tokenRequests = server.requests(kTokenPath).size();
        ClaudeReader::fetch(account, options());
        EXPECT_EQ(server.requests(kTokenPath).size() - tokenRequests, renews ? 1u : 0u);
        EXPECT_EQ(bearers().back(), renews ? "Bearer new-token" : "Bearer old-token");
    }
}

// Scopes are sent joined by single spaces. An empty array, a missing field or a non-string element
// leaves out "scope" entirely. The body must never carry an Authorization header.
TEST_F(ClaudeFetch, TheTokenRequestCarriesTheRefreshTokenAndTheScopes) {
    server.script(kTokenPath, {{200, kRenewed}});
    server.script(kUsagePath, {{200, kUsage}});
    const std::pair<json, std::optional<std::string>> cases[] = {
        {{"user:inference", "user:profile"}, "user:inference user:profile"},
        {json::array(), std::nullopt},
        {nullptr, std::nullopt},
        {{"user:inference", 5}, std::nullopt},
    };
    for (const auto& [scopes, scope] : cases) {
        SCOPED_TRACE(scopes.dump());
        // Expires exactly at kNow, well within the two-minute margin, so every case renews.
        auto oauth = oauthExpiringIn(0);
        if (scopes.is_null()) {
            oauth.erase("scopes");
        } else {
            oauth["scopes"] = scopes;
        }
        writeRecord(oauth);
        ClaudeReader::fetch(account, options());
        const auto request = server.requests(kTokenPath).back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.headers.at("Content-Type"), "application/json");
        EXPECT_EQ(request.headers.at("User-Agent"),
                  std::string("Omrivi/") + platform::applicationVersion());
        EXPECT_FALSE(request.headers.count("Authorization"));
        json expected = {{"grant_type", "refresh_token"},
                         {"refresh_token", "refresh-1"},
                         {"client_id", "9d1c250a-e61b-44d9-88ed-5944d1962f5e"}};
        if (scope)
            expected["scope"] = *scope;
        EXPECT_EQ(json::parse(request.body), expected);
        // A re-dump has the same length as the body only if the body has no extra whitespace. When
        // it does, the body is compared with "compact JSON" instead, so the failure message names
        // the problem.
        EXPECT_EQ(request.body, json::parse(request.body).dump().size() == request.body.size()
                                    ? request.body
                                    : "compact JSON");
    }
}

// Expects expiresAt = (1'800'000'000 + 3600) * 1000 and refreshTokenExpiresAt = (1'800'000'000 +
// 86400) * 1000. The double-spaced scope string splits into two entries with no empty piece, and
// mcpOAuth and the key order are kept.
TEST_F(ClaudeFetch, ARenewedRecordKeepsEverythingItDoesNotRenew) {
    writeRecord(oauthExpiringIn(60));
    const json before = json::parse(stored());
    server.script(
        kTokenPath,
        {{200, R"({"access_token":"new-token","expires_in":3600,)"
               R"("refresh_token_expires_in":86400,"scope":"user:inference  user:profile",)"
               R"("token_type":"Bearer"})"}});
    server.script(kUsagePath, {{200, kUsage}});
    ClaudeReader::fetch(account, options());

    json expected = before;
    expected["claudeAiOauth"]["accessToken"] = "new-token";
    expected["claudeAiOauth"]["expiresAt"] = 1'800'003'600'000;
    expected["claudeAiOauth"]["refreshTokenExpiresAt"] = 1'800'086'400'000;
    expected["claudeAiOauth"]["scopes"] = {"user:inference", "user:profile"};
    EXPECT_EQ(json::parse(stored()), expected);  // refresh token kept: none came back
    // The same compactness check as in the token request test, applied to the stored file.
    EXPECT_EQ(stored(), json::parse(stored()).dump().size() == stored().size() ? stored() : "");
    struct stat info {};
    ::stat((home.path() + "/.claude/.credentials.json").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    server.script(kTokenPath,
                  {{200, R"({"access_token":"third","expires_in":60,"refresh_token":""})"}});
    // An empty refresh token in the answer is stored as given, unlike an absent one, which keeps
    // the old token.
    ClaudeReader::refresh(json::parse(stored()), account, options());
    EXPECT_EQ(storedOauth()["refreshToken"], "");
}

// Fractional lifetimes keep their milliseconds: 3600.9 s gives 1'800'003'600'900, and 0.5 s gives
// 1'800'000'000'500. 315360000 s is accepted (1'800'000'000'000 + 315'360'000'000 =
// 2'115'360'000'000), while one second more is rejected in the next test.
TEST_F(ClaudeFetch, LifetimesBecomeExpiryTimesInMilliseconds) {
    server.script(kUsagePath, {{200, kUsage}});
    const std::tuple<const char*, std::int64_t, std::optional<std::int64_t>> cases[] = {
        {R"({"access_token":"t","expires_in":3600.9})", 1'800'003'600'900, std::nullopt},
        {R"({"access_token":"t","expires_in":1,"refresh_token_expires_in":0.5})", 1'800'000'001'000,
         1'800'000'000'500},
        {R"({"access_token":"t","expires_in":315360000,"refresh_token_expires_in":315360000})",
         2'115'360'000'000, 2'115'360'000'000},
    };
    for (const auto& [answer, expiresAt, refreshExpiresAt] : cases) {
        SCOPED_TRACE(answer);
        writeRecord(oauthExpiringIn(0));
        server.script(kTokenPath, {{200, answer}});
        ClaudeReader::fetch(account, options());
        const json oauth = storedOauth();
        EXPECT_EQ(oauth["expiresAt"].get<std::int64_t>(), expiresAt);
        if (refreshExpiresAt) {
            EXPECT_EQ(oauth["refreshTokenExpiresAt"].get<std::int64_t>(), *refreshExpiresAt);
        } else {
            EXPECT_FALSE(oauth.contains("refreshTokenExpiresAt"));
        }
    }
}

// Only 400 and 401 ask the user to sign in again. Every other bad answer, including tokens with
// line breaks, NUL or 3 MiB of text, and lifetimes that are zero, negative, non-finite-sized or
// over the cap, is a retryable failure with no recovery command.
TEST_F(ClaudeFetch, AFailedRenewalLeavesTheFileUntouched) {
    server.script(kUsagePath, {{200, kUsage}});
    struct Case {
        Reply reply;
        std::string error;
        bool recovery;
    };
    const Case cases[] = {
        {{400, R"({"error":"invalid_grant"})"}, kRenewFailed, true},
        {{401, "{}"}, kRenewFailed, true},
        {{500, "{}"}, refreshFailed(500), false},
        {{302, "", {{"Location", "/v1/oauth/token2"}}}, refreshFailed(302), false},
        {{200, R"({"access_token":"new-token"})"}, refreshFailed(200), false},
        {{200, R"({"access_token":"","expires_in":3600})"}, refreshFailed(200), false},
        {{200, R"({"access_token":"new-token","expires_in":"3600"})"}, refreshFailed(200), false},
        {{200, "[]"}, refreshFailed(200), false},
        {{200, ""}, refreshFailed(200), false},
        // Tokens that could not be sent in a header line or would outgrow the file.
        {{200, R"({"access_token":"new\r\nX-Injected: 1","expires_in":3600})"},
         refreshFailed(200),
         false},
        {{200, R"({"access_token":"new\nline","expires_in":3600})"}, refreshFailed(200), false},
        {{200, R"({"access_token":"new\u0000nul","expires_in":3600})"}, refreshFailed(200), false},
        {{200, R"({"access_token":")" + std::string(3 << 20, 'a') + R"(","expires_in":3600})"},
         refreshFailed(200),
         false},
        {{200, R"({"access_token":"t","expires_in":3600,"refresh_token":"r\nx"})"},
         refreshFailed(200),
         false},
        // Lifetimes that are no lifetime.
        {{200, R"({"access_token":"t","expires_in":0})"}, refreshFailed(200), false},
        {{200, R"({"access_token":"t","expires_in":-3600})"}, refreshFailed(200), false},
        {{200, R"({"access_token":"t","expires_in":-1e300})"}, refreshFailed(200), false},
        {{200, R"({"access_token":"t","expires_in":1e300})"}, refreshFailed(200), false},
        {{200, R"({"access_token":"t","expires_in":18446744073709551615})"},
         refreshFailed(200),
         false},
        {{200, R"({"access_token":"t","expires_in":315360001})"}, refreshFailed(200), false},
        {{200, R"({"access_token":"t","expires_in":3600,"refresh_token_expires_in":0})"},
         refreshFailed(200),
         false},
        {{200, R"({"access_token":"t","expires_in":3600,"refresh_token_expires_in":-1e300})"},
         refreshFailed(200),
         false},
        {{200, R"({"access_token":"t","expires_in":3600,"refresh_token_expires_in":1e300})"},
         refreshFailed(200),
         false},
        {{200, R"({"access_token":"new-token","expires_in":3600,"x":)" + nested(100000) + "}"},
         refreshFailed(200),
         false},
    };
    // Written once before the loop: since no case succeeds, the same bytes and inode must survive
    // all of them, and no usage request is ever made.
    writeRecord(oauthExpiringIn(30));
    const std::string before = stored();
    const ino_t inode = storedInode();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.body.substr(0, 100));
        server.script(kTokenPath, {c.reply});
        const auto error = failure();
        EXPECT_EQ(error.text, c.error);
        EXPECT_EQ(error.recoveryCommand.has_value(), c.recovery);
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(storedInode(), inode);
    }
    EXPECT_TRUE(server.requests(kUsagePath).empty());
    EXPECT_TRUE(server.requests("/v1/oauth/token2").empty());
}

// The reader must refuse a record far deeper than usual without recursing into it, and must then
// send no usage request.
TEST_F(ClaudeFetch, ARecordNestedTooDeeplyIsUnavailable) {
    // Within the file's size cap, yet far deeper than any record of the `claude` tool.
    // Written as text: building the value here would recurse as deep as the reader must not.
    std::string record = nlohmann::ordered_json{{"claudeAiOauth", oauthExpiringIn(3600)}}.dump();
    // The dump ends with two closing braces, so inserting at size() - 2 places "x" inside the
    // claudeAiOauth object.
    record.insert(record.size() - 2, ",\"x\":" + nested(30000));
    home.writeFile(".claude/.credentials.json", record, 0600);
    server.script(kUsagePath, {{200, kUsage}});
    EXPECT_EQ(failure().text, kLoginUnavailable);
    EXPECT_TRUE(server.requests(kUsagePath).empty());
}

// refresh takes the record the caller holds. If the stored token differs and is not expiring, the
// stored record is returned with no token request. If the stored token equals the held one, it is
// renewed however long it seems valid.
TEST_F(ClaudeFetch, ARecordRenewedMeanwhileIsTakenAsItIs) {
    server.script(kTokenPath, {{200, kRenewed}});
    writeRecord(oauthExpiringIn(3600));
    // Reads the stored record as it is, without renewing.
    const auto current = ClaudeReader::credentials(account, options());

    auto previous = current;
    previous["claudeAiOauth"]["accessToken"] = "what-we-held";
    EXPECT_EQ(ClaudeReader::refresh(previous, account, options()), current);
    EXPECT_TRUE(server.requests(kTokenPath).empty());

    // The same token: renewed although it seems valid for long (the server rejected it).
    EXPECT_EQ(
        ClaudeReader::oauth(ClaudeReader::refresh(current, account, options()))["accessToken"],
        "new-token");
    EXPECT_EQ(server.requests(kTokenPath).size(), 1u);

    // Another token, but expiring as well: renewed.
    writeRecord(oauthExpiringIn(100));
    ClaudeReader::refresh(previous, account, options());
    EXPECT_EQ(server.requests(kTokenPath).size(), 2u);
}

// An empty refresh token cannot renew, so the reader asks the user to sign in and never calls the
// token endpoint.
TEST_F(ClaudeFetch, WithoutRefreshTokenARenewalAsksToSignIn) {
    auto oauth = oauthExpiringIn(0);
    oauth["refreshToken"] = "";
    writeRecord(oauth);
    const auto error = failure();
    EXPECT_EQ(error.text, kLoginUnavailable);
    EXPECT_EQ(error.recoveryCommand, "claude auth login");
    EXPECT_TRUE(server.requests(kTokenPath).empty());
}

// The silent server accepts connections and never answers. A short outer bound gives kTimedOut,
// while a short total transfer time, a refused port or an ftp URL gives kUnreachable.
TEST_F(ClaudeFetch, TransfersEndWithinTheirBounds) {
    writeRecord(oauthExpiringIn(3600));
    testing::RawServer silent(std::nullopt);
    const int closed = ::socket(AF_INET, SOCK_STREAM, 0);  // bound to no port: refuses
    ::close(closed);
    struct Case {
        std::string url;
        std::chrono::milliseconds total, outer;
        const char* error;
    };
    const Case cases[] = {
        {silent.url(kUsagePath), 25s, 300ms, kTimedOut},
        {silent.url(kUsagePath), 200ms, 10s, kUnreachable},
        {"http://127.0.0.1:1/api/oauth/usage", 25s, 10s, kUnreachable},
        {"ftp://127.0.0.1/api/oauth/usage", 25s, 10s, kUnreachable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto bounded = options();
        bounded.usageUrl = c.url;
        bounded.http.total = c.total;
        bounded.http.outerBound = c.outer;
        EXPECT_EQ(failure(bounded).text, c.error);
    }
}

// Once the slot is stopped, fetch fails with the stopping text before sending anything.
TEST_F(ClaudeFetch, NothingStartsOnceStopping) {
    writeRecord(oauthExpiringIn(3600));
    server.script(kUsagePath, {{200, kUsage}});
    slot.stop();
    EXPECT_EQ(failure().text, "Az alkalmazás leáll.");
    EXPECT_TRUE(server.requests(kUsagePath).empty());
}

// A lock folder of the `claude` tool, last touched `age` ago; with a `target`, a symbolic link
// to that folder in its place, the link itself last touched `age` ago.
void makeLock(const std::string& path, std::chrono::seconds age, const std::string& target = {}) {
    // A folder is made with mode 0755, or a link is put in its place. AT_SYMLINK_NOFOLLOW
    // backdates the link itself, not the folder it names. A failed ASSERT here returns only from
    // this helper.
    if (target.empty())
        ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
    else
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
    const std::time_t then = std::time(nullptr) - age.count();
    const timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// lstat counts a link as present even when its target is missing.
bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The oauth object that the `claude` tool writes when it has renewed: a token for hours.
nlohmann::ordered_json holdersOauth() {
    // Valid for eight hours, far beyond the renewal margin, so a reader that finds this record
    // uses it without renewing.
    auto oauth = oauthExpiringIn(8 * 3600);
    oauth["accessToken"] = "holder-token";
    oauth["refreshToken"] = "holder-refresh";
    return oauth;
}

// While either lock is fresh, the reader waits rather than spending the refresh token. The holder
// stores its record after 300 ms and removes the lock, and the reader then picks up holder-token.
// The default lock wait must outlast those 300 ms.
TEST_F(ClaudeFetch, WhileTheToolRenewsItsTokenIsAwaitedAndNoneIsSpent) {
    server.script(kTokenPath, {{200, kRenewed}});
    server.script(kUsagePath, {{200, kUsage}});
    for (const auto& lock : {renewalLock(), olderRenewalLock()}) {
        SCOPED_TRACE(lock);
        writeRecord(oauthExpiringIn(0));
        makeLock(lock, 0s);
        // The holder stores its renewal and lets go while the reader waits for it.
        std::jthread holder([&] {
            std::this_thread::sleep_for(300ms);
            replaceRecord(holdersOauth());
            ::rmdir(lock.c_str());
        });
        const auto result = ClaudeReader::fetch(account, options());
        holder.join();
        EXPECT_EQ(result.at("claude").used(), 18);
        EXPECT_EQ(bearers().back(), "Bearer holder-token");
        EXPECT_TRUE(server.requests(kTokenPath).empty());
        EXPECT_EQ(storedOauth()["refreshToken"], "holder-refresh");
    }
}

// A symbolic link in a lock's place counts as a lock by its own age, and is never followed:
// nothing is made, written or removed in the folder it names, and once stale the link itself
// goes.
TEST_F(ClaudeFetch, AStaleLockIsBrokenAndALiveOneOutlastsTheWait) {
    server.script(kTokenPath, {{200, kRenewed}});
    server.script(kUsagePath, {{200, kUsage}});
    const std::string elsewhere = home.path() + "/elsewhere";
    std::filesystem::create_directory(elsewhere);
    struct Case {
        std::string lock;
        std::chrono::seconds age;
        bool link;
        bool renews;
    };
    const Case cases[] = {
        {renewalLock(), 61s, false, true},      {renewalLock(), 50s, false, false},
        {olderRenewalLock(), 61s, false, true}, {olderRenewalLock(), 50s, false, false},
        {renewalLock(), 61s, true, true},       {renewalLock(), 50s, true, false},
        {olderRenewalLock(), 61s, true, true},  {olderRenewalLock(), 50s, true, false},
    };
    auto waiting = options();
    waiting.lockWait = 300ms;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lock + " " + std::to_string(c.age.count()) + "s old" +
                     (c.link ? ", a link" : ""));
        writeRecord(oauthExpiringIn(0));
        const std::string before = stored();
        const auto tokenRequests = server.requests(kTokenPath).size();
        makeLock(c.lock, c.age, c.link ? elsewhere : "");
        if (c.renews) {
            EXPECT_NO_THROW(ClaudeReader::fetch(account, waiting));
            EXPECT_EQ(storedOauth()["accessToken"], "new-token");
        } else {
            EXPECT_EQ(failure(waiting).text, kTimedOut);
            EXPECT_EQ(stored(), before);
        }
        EXPECT_EQ(server.requests(kTokenPath).size() - tokenRequests, c.renews ? 1u : 0u);
        EXPECT_EQ(exists(c.lock), !c.renews);
        // Removes the lock or link, not its target, so the next case starts from a clean folder.
        std::filesystem::remove(c.lock);
        EXPECT_EQ(folderNames(), std::vector<std::string>{".credentials.json"});
        EXPECT_TRUE(std::filesystem::is_directory(elsewhere));
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    }
}

// The forked child exits at once and is reaped by waitpid, so its pid no longer names a process. A
// fresh lock with such an owner file is still not broken: no token request, and the lock remains.
TEST_F(ClaudeFetch, AHolderThatDiedIsJudgedByTheLocksAgeAsTheToolJudgesIt) {
    // The tool does not break a fresh lock whose owner file names a process that is gone.
    pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    writeRecord(oauthExpiringIn(0));
    makeLock(renewalLock(), 0s);
    home.writeFile(".claude/.oauth_refresh.lock.owner",
                   R"({"pid":)" + std::to_string(gone) + R"(,"procStart":"1"})");
    server.script(kTokenPath, {{200, kRenewed}});
    auto waiting = options();
    waiting.lockWait = 300ms;
    EXPECT_EQ(failure(waiting).text, kTimedOut);
    EXPECT_TRUE(server.requests(kTokenPath).empty());
    EXPECT_TRUE(exists(renewalLock()));
}

// The callback runs while the token request is out. Both renewal locks must exist then, and the
// write lock must not. writing starts true, so a callback that never runs fails the test. The
// owner file is parsed without exceptions, so an unreadable one makes owner a non-object and fails
// the ASSERT.
TEST_F(ClaudeFetch, TheRenewalHoldsTheToolsLocksWhileItsRequestIsOut) {
    writeRecord(oauthExpiringIn(0));
    server.script(kTokenPath, {{200, kRenewed}});
    server.script(kUsagePath, {{200, kUsage}});
    bool held = false, older = false, writing = true;
    json owner;
    server.beforeAnswer(kTokenPath, [&] {
        held = exists(renewalLock());
        older = exists(olderRenewalLock());
        writing = exists(writeLock());
        owner = json::parse(home.read(".claude/.oauth_refresh.lock.owner"), nullptr, false);
    });
    ClaudeReader::fetch(account, options());
    EXPECT_TRUE(held);
    EXPECT_TRUE(older);
    EXPECT_FALSE(writing);
    ASSERT_TRUE(owner.is_object());
    EXPECT_EQ(owner.value("pid", 0), ::getpid());
    EXPECT_FALSE(owner.value("procStart", "").empty());
    // All of it is gone afterwards, and nothing else was left in the folder.
    EXPECT_FALSE(exists(renewalLock()));
    EXPECT_FALSE(exists(olderRenewalLock()));
    EXPECT_EQ(folderNames(), std::vector<std::string>{".credentials.json"});
}

// Another program, a shell running `script` once told to: it takes a lock and says "held".
class LockHolder {
  public:
    // The shell blocks on `read` until take() sends a line, so the lock is taken exactly when the
    // test calls take(), here from inside the token request.
    explicit LockHolder(const std::string& script) {
        platform::ChildSpec spec;
        spec.executable = "/bin/sh";
        spec.arguments = {"-c", "read go && " + script};
        spec.pipeInput = true;
        child_ = std::make_unique<platform::ChildProcess>(spec);
    }

    // Tells it to go on, and waits until it holds the lock.
    void take() {
        child_->writeInput("go\n");
        std::string said;
        for (int tries = 0; tries < 100 && said.find("held") == std::string::npos; ++tries)
            child_->readOutput(said, 64, 100ms);
    }

  private:
    std::unique_ptr<platform::ChildProcess> child_;  // ended when the holder goes
};

// Once the token answer is in hand the old refresh token is spent, so the new tokens are
// stored whoever keeps the write lock: a holder that lets go is waited for, however short the
// renewal's own wait for its lock; a lock left behind is broken once stale by the tool's rule
// (last touched 15 s ago), a link in its place as well; and a lock that its holder keeps fresh
// is broken once it has been waited for that long.
TEST_F(ClaudeFetch, AnAnswerInHandOutwaitsTheWriteLockAndIsStored) {
    server.script(kUsagePath, {{200, kUsage}});
    server.script(kTokenPath, {{200, kRenewed}});
    // Quoted once for the shell, because it is spliced into every holder script below.
    const std::string lock = testing::shellQuote(writeLock());
    const std::string elsewhere = home.path() + "/elsewhere";
    std::filesystem::create_directory(elsewhere);
    // Sets the modification time of the lock (not of what a link names) `age` seconds back.
    auto backdate = [&lock](int age) {
        return "touch -c -h -d @$(($(date +%s) - " + std::to_string(age) + ")) " + lock;
    };
    struct Case {
        const char* name;
        std::string holder;  // takes the lock as the token request comes in, then says "held"
        std::chrono::milliseconds writeLockWait;
    };
    const Case cases[] = {
        {"a live holder that lets go after three seconds",
         "mkdir " + lock + " && echo held && sleep 3 && rmdir " + lock, 15s},
        {"a holder that died 13 s after taking it",
         "mkdir " + lock + " && " + backdate(13) + " && echo held", 15s},
        {"a lock left 16 s ago", "mkdir " + lock + " && " + backdate(16) + " && echo held", 15s},
        {"a link left 16 s ago",
         "ln -s " + testing::shellQuote(elsewhere) + " " + lock + " && " + backdate(16) +
             " && echo held",
         15s},
        {"a holder that keeps it fresh",
         "mkdir " + lock + " && echo held && while :; do touch -c " + lock + "; sleep 0.2; done",
         1s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeRecord(oauthExpiringIn(0));
        auto holder = std::make_unique<LockHolder>(c.holder);
        server.beforeAnswer(kTokenPath, [&holder] { holder->take(); });
        auto waiting = options();
        waiting.lockWait = 300ms;
        waiting.writeLockWait = c.writeLockWait;
        // The usage request count before this fetch, so that only the requests made by this case
        // are checked.
        const auto asked = bearers().size();
        EXPECT_NO_THROW(ClaudeReader::fetch(account, waiting));
        // Expects the earlier bearers unchanged plus exactly one new request carrying the renewed
        // token.
        EXPECT_EQ(bearers(), [&] {
            auto sent = bearers();
            sent.resize(asked);
            sent.push_back("Bearer new-token");
            return sent;
        }());
        // Ending the shell stops the refreshing loop before the folder is inspected.
        holder.reset();

        const auto record = json::parse(stored(), nullptr, false);
        ASSERT_TRUE(record.is_object()) << stored();
        EXPECT_EQ(record["claudeAiOauth"]["accessToken"], "new-token");
        EXPECT_EQ(record["claudeAiOauth"]["refreshToken"], "refresh-1");
        EXPECT_EQ(record["mcpOAuth"]["server"]["token"], "m");
        EXPECT_EQ(storedMode(), 0600);
        EXPECT_EQ(folderNames(), std::vector<std::string>{".credentials.json"});
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
        // Cleanup only; it is meant to leave nothing behind once the cases pass.
        std::filesystem::remove(writeLock());  // what a failed case left, for the next one
    }
}

// The file is rewritten while the token request is out. The reader must merge the new tokens into
// the file as it then stands, so the removal of mcpOAuth and the keys added meanwhile are kept.
// refresh-2 replaces refresh-1 because the answer carries it.
TEST_F(ClaudeFetch, TheRenewedTokensGoOntoTheFileAsItIsWhenWritten) {
    writeRecord(oauthExpiringIn(0));
    server.script(kTokenPath, {{200, R"({"access_token":"new-token","expires_in":3600,)"
                                     R"("refresh_token":"refresh-2","scope":"user:inference"})"}});
    server.script(kUsagePath, {{200, kUsage}});
    // Another program rewrites the file while the token request is out.
    nlohmann::ordered_json meanwhile;
    server.beforeAnswer(kTokenPath, [&] {
        meanwhile = nlohmann::ordered_json::parse(stored());
        meanwhile.erase("mcpOAuth");
        meanwhile["claudeAiOauth"]["subscriptionType"] = "pro";
        meanwhile["claudeAiOauth"]["addedMeanwhile"] = true;
        meanwhile["organizationUuid"] = "written-meanwhile";
        home.writeFile(".claude/.credentials.json", meanwhile.dump(), 0600);
    });
    ClaudeReader::fetch(account, options());

    // Every key set below already exists in meanwhile, so expected keeps meanwhile's key order,
    // and the stored text must match its dump byte for byte.
    auto expected = meanwhile;
    expected["claudeAiOauth"]["accessToken"] = "new-token";
    expected["claudeAiOauth"]["refreshToken"] = "refresh-2";
    expected["claudeAiOauth"]["expiresAt"] = 1'800'003'600'000;
    expected["claudeAiOauth"]["scopes"] = {"user:inference"};
    EXPECT_EQ(stored(), expected.dump());
}

// finish(0ms) returns false while the renewal is in flight and true once it is done. The answer
// received after the stop is still stored, but a fetch started afterwards is refused.
TEST_F(ClaudeFetch, AnAnswerInHandIsStoredAfterStopping) {
    writeRecord(oauthExpiringIn(0));
    server.script(kTokenPath, {{200, kRenewed}});
    bool runningAtStop = false;
    server.beforeAnswer(kTokenPath, [&] {
        slot.stop();  // the program is told to end while the request is out
        runningAtStop = !ClaudeReader::finish(0ms);
    });
    const auto record =
        ClaudeReader::refresh(ClaudeReader::credentials(account, options()), account, options());
    EXPECT_EQ(ClaudeReader::oauth(record)["accessToken"], "new-token");
    EXPECT_EQ(storedOauth()["accessToken"], "new-token");
    EXPECT_TRUE(runningAtStop);
    EXPECT_TRUE(ClaudeReader::finish(0ms));
    // Nothing new starts, though.
    EXPECT_EQ(failure().text, "Az alkalmazás leáll.");
}

// The program is told to end while its new tokens wait for the `claude` tool's write lock:
// the ending waits for them to be stored beyond its grace.
TEST_F(ClaudeFetch, TheEndingWaitsForAnAnswerInHandToBeStored) {
    writeRecord(oauthExpiringIn(0));
    server.script(kTokenPath, {{200, kRenewed}});
    LockHolder holder("mkdir " + testing::shellQuote(writeLock()) +
                      " && echo held && sleep 3 && rmdir " + testing::shellQuote(writeLock()));
    std::atomic<bool> asked = false;
    server.beforeAnswer(kTokenPath, [&] {
        holder.take();
        slot.stop();
        asked = true;
    });
    // refresh blocks until the write lock is released, so it runs on its own thread while the main
    // thread waits for the callback and then calls finish.
    std::thread renewal([this] {
        EXPECT_NO_THROW(ClaudeReader::refresh(ClaudeReader::credentials(account, options()),
                                              account, options()));
    });
    // Polls until the callback has taken the lock and stopped the slot, so finish is called only
    // after both.
    while (!asked)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(ClaudeReader::finish(1s));
    EXPECT_EQ(storedOauth()["accessToken"], "new-token");
    renewal.join();
}

// Only names of the form ".credentials.json.tmp-" followed by six letters or digits are removed. A
// seventh character, a dot-separated suffix or another base name keeps the file.
TEST_F(ClaudeFetch, OurOwnLeftoverTemporaryFilesGoAtTheNextRenewal) {
    writeRecord(oauthExpiringIn(0));
    server.script(kTokenPath, {{200, kRenewed}});
    server.script(kUsagePath, {{200, kUsage}});
    home.writeFile(".claude/.credentials.json.tmp-Ab12Cd", "{\"left\":1}", 0600);
    home.writeFile(".claude/.credentials.json.tmp-zz99zz", "{\"left\":2}", 0600);
    // Not ours: the tool's own temporary names, and names that only look alike.
    home.writeFile(".claude/.credentials.json.tmp.0a15bfc7", "", 0600);
    home.writeFile(".claude/.credentials.json.tmp-Ab12Cd7", "", 0600);
    home.writeFile(".claude/other.json.tmp-Ab12Cd", "", 0600);
    ClaudeReader::fetch(account, options());
    EXPECT_EQ(folderNames(), (std::vector<std::string>{
                                 ".credentials.json", ".credentials.json.tmp-Ab12Cd7",
                                 ".credentials.json.tmp.0a15bfc7", "other.json.tmp-Ab12Cd"}));
}

// Makes every write into the account's folder fail while it lives, as a full disk or a
// read-only folder would; `cause` says how.
class FailingWrites {
  public:
    FailingWrites(const std::string& folder, bool fullDisk) : fullDisk_(fullDisk) {
        if (fullDisk_) {
            // Files may not grow past a few bytes: every write of a record fails with EFBIG.
            ::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &saved_);
            // Only the soft limit is lowered; leaving the hard limit as it was lets the destructor
            // raise the soft limit back.
            const rlimit tiny{16, saved_.rlim_max};
            works_ = ::setrlimit(RLIMIT_FSIZE, &tiny) == 0;
        } else {
            readOnly_.emplace(folder);
            works_ = readOnly_->works();
        }
    }
    // Restores the saved size limit; the read-only folder is released with readOnly_.
    ~FailingWrites() {
        if (fullDisk_)
            ::setrlimit(RLIMIT_FSIZE, &saved_);
    }
    bool works() const { return works_; }

  private:
    bool fullDisk_;
    rlimit saved_{};
    std::optional<testing::WriteProtected> readOnly_;
    bool works_ = false;
};

// Both modes give kSaveFailed with a recovery command, leave the file byte-identical and leave no
// stray file. With a full disk the lock folder can still be made, so one token request goes out; a
// read-only folder stops the renewal before it.
TEST_F(ClaudeFetch, AWriteThatFailsReportsTheSaveFailedTextAndKeepsTheFile) {
    server.script(kTokenPath, {{200, kRenewed}});
    server.script(kUsagePath, {{200, kUsage}});
    for (const bool fullDisk : {true, false}) {
        SCOPED_TRACE(fullDisk ? "full disk" : "read-only folder");
        writeRecord(oauthExpiringIn(0));
        const std::string before = stored();
        const auto tokenRequests = server.requests(kTokenPath).size();
        UsageError error("");
        {
            const FailingWrites failing(folder(), fullDisk);
            if (!failing.works()) {
                ADD_FAILURE() << "this file system cannot make writes fail";
                continue;
            }
            error = failure();
        }
        EXPECT_EQ(error.text, kSaveFailed);
        EXPECT_EQ(error.recoveryCommand, "claude auth login");
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(folderNames(), std::vector<std::string>{".credentials.json"});
        // Where not even the lock can be taken, no refresh token is spent for nothing.
        EXPECT_EQ(server.requests(kTokenPath).size() - tokenRequests, fullDisk ? 1u : 0u);
    }
}

// The home's own account has a record; the work account has none. Status 1 reflects the failed
// account. The failure goes to stderr with the file-based wording, and the success goes to stdout
// as a label followed by JSON.
TEST_F(ClaudeFetch, TheProbePrintsEachAccountOnItsStream) {
    home.writeFile(".claude.json", R"({"oauthAccount":{"organizationType":"claude_max"}})");
    home.writeFile(
        ".claude-work/.claude.json",
        R"({"oauthAccount":{"organizationName":"Fernhollow","organizationType":"claude_team"}})");
    writeRecord(oauthExpiringIn(3600));
    server.script(kUsagePath, {{200, kUsage}});

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Both accounts come from discover(home), so the labels are built from each .claude.json file.
    const int status = app::probeClaudeAccounts(ClaudeAccount::discover(home.path()), options());
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, std::string("Céges · Fernhollow · Team: ") + kLoginUnavailableShown + "\n");
    const std::string prefix = "Saját · Max: ";
    ASSERT_EQ(out.rfind(prefix, 0), 0u) << out;
    // The JSON after the label must hold just the one bucket, with the five-hour utilization of 18
    // as primary usedPercent.
    const json printed = json::parse(out.substr(prefix.size()));
    EXPECT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed["claude"]["primary"]["usedPercent"], 18);
}

// Runs the built program with the temporary home and no records at all. Both accounts fail on
// stderr, work first, with nothing on stdout. The own account's label does not include its
// organization name.
TEST(ClaudeProbe, ReportsEveryAccountThatCannotSignIn) {
    testing::TempHome home;
    home.writeFile(
        ".claude.json",
        R"({"oauthAccount":{"organizationName":"me@example.com's Organization","organizationType":"claude_max"}})");
    home.writeFile(
        ".claude-work/.claude.json",
        R"({"oauthAccount":{"organizationName":"Fernhollow","organizationType":"claude_team"}})");
    const auto result = testing::runWithHome(home.path(), OMRIVI_BINARY " --probe-claude");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("Céges · Fernhollow · Team: ") + kLoginUnavailableShown +
                              "\nSaját · Max: " + kLoginUnavailableShown + "\n");
}

}  // namespace
}  // namespace omrivi
