/*
 * Checks the diagnostics JSON that the model writes at diagnosticsPath(). Each fixture fetch
 * queues a scripted reply, refreshes one source and settles the virtual scheduler, so the file
 * already reflects the finished refresh when a test reads it. The tests cover the exact text after
 * a first success, per-source entries that keep their last success through later failures, the
 * account label of the selected source, null figures for a bucket without windows, login status
 * read at write time, and UTC times. They also check that a directory that cannot be created
 * leaves the model's behaviour untouched.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "model/model_harness.hpp"

namespace omrivi {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FakeSources;
using testing::ModelHarness;

constexpr const char* kSignIn =
    "Jelentkezz be az Antigravity CLI-be: indítsd el az agy parancsot, és lépj be a "
    "Google-fiókoddal.";

class Diagnostics : public ::testing::Test {
  protected:
    // The reply must be queued before refresh(), because the fake source takes the next reply
    // queued for the key when the work runs. settle() then runs that work and its main-thread
    // part, so the write is done before the caller reads the file.
    void fetch(const std::string& key, FakeSources::Reply reply) {
        harness.sources.queue(key, std::move(reply));
        model->refresh(key);
        harness.scheduler.settle();
    }

    // Re-reads and re-parses the file on every call, so each expectation sees the latest write
    // rather than an earlier one.
    json written() { return json::parse(testing::readFile(model->diagnosticsPath())); }

    ModelHarness harness;
    std::unique_ptr<UsageModel> model = harness.make();
};

// The exact text pins the alphabetical key order that nlohmann::json objects keep, the two-space
// indent and the trailing newline. remaining is 100 − 31 = 69, taken from the primary window, and
// the two sources that were never fetched keep all-null entries.
TEST_F(Diagnostics, FirstCodexSuccessOnAFreshModel) {
    fetch("codex",
          FakeSources::success({{"codex", testing::bucket("codex", testing::window(31, 300),
                                                          testing::window(12.5, 10080))}},
                               AccountInfo{false, "Personal", "Plus"}));
    EXPECT_EQ(testing::readFile(model->diagnosticsPath()), R"({
  "account": "Saját · Plus",
  "bucket": "codex",
  "bundlePath": "/opt/omrivi/bin/omrivi",
  "error": null,
  "loginEnabled": false,
  "loginStatus": 0,
  "mode": "Menüsáv",
  "remaining": 69,
  "sources": {
    "claude:Claude Code-credentials": {
      "error": null,
      "updatedAt": null,
      "used": null
    },
    "codex": {
      "error": null,
      "updatedAt": "2026-03-01 14:05:09 +0000",
      "used": 31
    },
    "gemini": {
      "error": null,
      "updatedAt": null,
      "used": null
    }
  },
  "updatedAt": "2026-03-01 14:05:09 +0000"
}
)");
}

TEST_F(Diagnostics, GeminiSignInFailureWithAndWithoutAnEarlierSuccess) {
    // With no earlier success, only error is filled and updatedAt and used stay null.
    fetch("gemini", FakeSources::failure(UsageError(kSignIn, "agy")));
    EXPECT_EQ(written()["sources"]["gemini"],
              (json{{"error", kSignIn}, {"updatedAt", nullptr}, {"used", nullptr}}));

    harness.scheduler.advance(10s);
    // The success comes 10 s after the start, so its updatedAt is the start moment plus 10 s with
    // the fraction dropped. The primary window's 25.46 shows as used 26.
    fetch("gemini", FakeSources::success(testing::geminiBuckets()));
    harness.scheduler.advance(100s);
    // This failure replaces error but keeps updatedAt and used from the success before it.
    fetch("gemini", FakeSources::failure(UsageError(kSignIn, "agy")));
    EXPECT_EQ(written()["sources"]["gemini"],
              (json{{"error", kSignIn}, {"updatedAt", "2026-03-01 14:05:19 +0000"}, {"used", 26}}));
    // The top level describes the shown source, still Codex.
    EXPECT_EQ(written()["bucket"], "codex");
    EXPECT_EQ(written()["error"], nullptr);
}

TEST_F(Diagnostics, AccountLabelOfTheShownSource) {
    struct Case {
        std::vector<ClaudeAccount> accounts;
        std::string selected;
        json account;
    };
    const ClaudeAccount personalMax{"Claude Code-credentials", std::nullopt, "x's Organization",
                                    "claude_max"};
    const ClaudeAccount company{"Claude Code-credentials-2bd86767", "/home/u/.claude-work",
                                "Fernhollow", "claude_team"};
    const ClaudeAccount companyWithout{"Claude Code-credentials-1", "/home/u/.claude-1",
                                       std::nullopt, "enterprise_sso"};
    // One model is reused across cases. With two accounts, the label follows the selected one, not
    // the first in the list. Without an organization, the label has only the capitalised plan
    // string. Sources that are not Claude accounts give null.
    const std::vector<Case> cases{
        {{personalMax}, "claude:Claude Code-credentials", "Saját · Max"},
        {{company, personalMax},
         "claude:Claude Code-credentials-2bd86767",
         "Céges · Fernhollow · Team"},
        {{companyWithout}, "claude:Claude Code-credentials-1", "Céges · Enterprise_sso"},
        {{personalMax}, "gemini", nullptr},
        {{personalMax}, "codex", nullptr},
    };
    for (const Case& c : cases) {
        harness.sources.accounts = c.accounts;
        model->discoverClaudeAccounts();
        model->select(c.selected);
        // written() is read straight after select(), so selecting must itself write the file.
        EXPECT_EQ(written()["account"], c.account) << c.selected;
        EXPECT_EQ(written()["bucket"], c.selected);
    }
}

TEST_F(Diagnostics, ABucketWithoutWindowsHasNoUsedValue) {
    // Even with no windows at all, the successful refresh still stamps updatedAt, while used and
    // remaining stay null.
    fetch("codex", FakeSources::success({{"codex", testing::bucket("codex", std::nullopt)}}));
    EXPECT_EQ(written()["sources"]["codex"]["used"], nullptr);
    EXPECT_EQ(written()["remaining"], nullptr);
    EXPECT_NE(written()["sources"]["codex"]["updatedAt"], nullptr);
}

TEST_F(Diagnostics, LoginStatusIsReadWhenWriting) {
    harness.login.afterEnable = platform::LoginStatus::requiresApproval;
    // With enable() leading to "requires approval", loginEnabled stays false although
    // setLogin(true) was asked.
    model->setLogin(true);
    EXPECT_EQ(written()["loginStatus"], 2);
    EXPECT_EQ(written()["loginEnabled"], false);
    // Only the fake's status changes here and the model is not told, yet the next write shows it.
    // The status is therefore queried from the login item on each write.
    harness.login.current = platform::LoginStatus::notFound;
    model->writeDiagnostics();
    EXPECT_EQ(written()["loginStatus"], 3);
}

TEST_F(Diagnostics, TimesAreUtcWithSecondsTruncated) {
    struct Case {
        std::chrono::milliseconds sinceEpoch;
        std::string text;
    };
    // Fractions are dropped, not rounded: 750 ms and 999 ms both vanish, and zero gives the epoch.
    for (const Case& c : {Case{1772373909750ms, "2026-03-01 14:05:09 +0000"},
                          Case{0ms, "1970-01-01 00:00:00 +0000"},
                          Case{951782400999ms, "2000-02-29 00:00:00 +0000"}}) {
        // The codex state's lastUpdate is set directly with no refresh. The top-level updatedAt
        // follows the shown source's state.
        model->states["codex"].lastUpdate = TimePoint(c.sinceEpoch);
        model->writeDiagnostics();
        EXPECT_EQ(written()["updatedAt"], c.text);
    }
}

TEST(DiagnosticsUnwritable, AnUnwritableDirectoryChangesNothing) {
    ModelHarness harness;
    // A regular file stands where a parent directory is needed, so creating the diagnostics
    // directory must fail.
    const std::string blocker = harness.home.writeFile("blocker", "not a directory");
    auto dependencies = harness.dependencies();
    dependencies.diagnosticsDirectory = blocker + "/Omrivi";
    UsageModel model(dependencies);
    int changes = 0;
    model.onChange = [&] { ++changes; };
    harness.sources.queue(
        "codex",
        FakeSources::success({{"codex", testing::bucket("codex", testing::window(31, 300))}}));
    model.refresh("codex");
    harness.scheduler.settle();
    model.select("gemini");
    model.setLogin(true);
    EXPECT_EQ(testing::readFile(blocker), "not a directory");
    EXPECT_EQ(model.buckets.at("codex").used(), 31);
    EXPECT_TRUE(model.plannedTimer("codex"));
    // The refresh, the selection and the login switch are still published, and the refresh still
    // plans its next timer, although nothing could be written.
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(model.loginEnabled);
}

}  // namespace
}  // namespace omrivi
