#include "sources/claude/claude_reader.hpp"

#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

#include "platform/credentials_file_store.hpp"
#include "platform/keychain_store.hpp"
#include "platform/paths.hpp"
#include "records/bounded_json.hpp"
#include "sources/claude/claude_usage.hpp"
#include "sources/internet_time.hpp"

namespace omrivi {

ClaudeRateLimitError::ClaudeRateLimitError(double wait)
    : retryAfter(!(wait >= kMinimum) ? kMinimum : std::min(wait, kMaximum)) {}

const char* ClaudeRateLimitError::what() const noexcept {
    return "A Claude ritkább lekérdezést kér. Később automatikusan újrapróbáljuk.";
}

}  // namespace omrivi

namespace omrivi::ClaudeReader {
namespace {

constexpr const char* kShuttingDown = "Az alkalmazás leáll.";
constexpr const char* kLoginUnavailable =
    "A Claude-bejelentkezés nem érhető el. Jelentkezz be újra. Ha a Kulcskarika hozzáférést kér, "
    "engedélyezd.";
constexpr const char* kSaveFailed =
    "A Claude-bejelentkezést nem sikerült menteni a Kulcskarikába. Jelentkezz be újra, és "
    "engedélyezd a Kulcskarika hozzáférését, ha kéri.";
constexpr const char* kRenewFailed =
    "A Claude-bejelentkezést nem sikerült megújítani. Jelentkezz be újra az alábbi lépésekkel.";
constexpr const char* kTimedOut = "A Claude lekérdezése túllépte az időkorlátot.";
constexpr const char* kUnreachable = "A Claude nem érhető el. Ellenőrizd az internetkapcsolatot.";
constexpr const char* kRejected =
    "A Claude elutasította a keret lekérdezését. Jelentkezz be újra az alábbi lépésekkel.";
constexpr const char* kFormatChanged =
    "A Claude válaszának formátuma megváltozott; az Omrivi frissítése szükséges lehet.";

constexpr std::chrono::milliseconds kRequestTimeout{60000};

UsageError refreshFailed(long status) {
    return UsageError("A Claude-bejelentkezés frissítése nem sikerült (HTTP " +
                      std::to_string(status) + "). Később újrapróbáljuk.");
}

UsageError requestFailed(long status) {
    return UsageError("A Claude keretlekérdezés nem sikerült (HTTP " + std::to_string(status) +
                      ").");
}

platform::ChildSlot& sharedSlot() {
    static platform::ChildSlot slot;
    return slot;
}

// The options of one call with every default filled in.
class Session {
  public:
    explicit Session(const Options& options)
        : options(options), slot(options.slot ? *options.slot : sharedSlot()) {
        if (options.store) {
            store_ = options.store;
            return;
        }
#ifdef __APPLE__
        owned_ = std::make_unique<platform::KeychainStore>(slot);
#else
        owned_ = std::make_unique<platform::CredentialsFileStore>(options.home);
#endif
        store_ = owned_.get();
    }

    double now() const {
        if (options.now)
            return options.now();
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    // Every access of the store stops once stop() was called, whichever backend it is.
    platform::SecretStore& store() const {
        if (slot.stopping())
            throw UsageError(kShuttingDown);
        return *store_;
    }

    const Options& options;
    platform::ChildSlot& slot;

  private:
    std::unique_ptr<platform::SecretStore> owned_;
    platform::SecretStore* store_ = nullptr;
};

platform::SecretEntry entryOf(const ClaudeAccount& account) {
    return platform::SecretEntry{account.service, account.configDir};
}

std::optional<std::string> stringAt(const Record& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::optional<double> numberAt(const Record& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

// A token that would break the header line it is sent in counts as no token.
bool usableToken(const std::optional<std::string>& token) {
    return token && !token->empty() &&
           token->find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

// Milliseconds as a signed 64-bit integer, the fraction dropped; out-of-range values stop
// at the nearest end.
std::int64_t saturatedMilliseconds(double milliseconds) {
    if (std::isnan(milliseconds))
        return 0;
    if (milliseconds >= 0x1p63)
        return std::numeric_limits<std::int64_t>::max();
    if (milliseconds <= -0x1p63)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(milliseconds);
}

bool validAhead(const Record& oauthObject, double now) {
    const auto expiresAt = numberAt(oauthObject, "expiresAt");
    return expiresAt && *expiresAt / 1000 > now + kRenewalMargin;
}

// A whole decimal number: sign, digits, fraction, exponent; no spaces, no "inf" or "nan".
std::optional<double> decimalNumber(const std::string& text) {
    std::size_t at = 0;
    auto digits = [&text, &at] {
        const std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return at - start;
    };
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    std::size_t mantissa = digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        mantissa += digits();
    }
    if (mantissa == 0)
        return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (digits() == 0)
            return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;
    // The "C" locale whatever the program's own says; out-of-range values come back as
    // infinity or zero, which the caller clamps.
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", nullptr);
    return ::strtod_l(text.c_str(), nullptr, c);
}

Record credentialsOf(const Session& session, const ClaudeAccount& account) {
    const auto secret = session.store().read(entryOf(account));
    if (secret) {
        Record record = parseBounded<Record>(*secret);
        if (!record.is_discarded() && record.is_object()) {
            auto inner = record.find("claudeAiOauth");
            if (inner != record.end() && inner->is_object() &&
                usableToken(stringAt(*inner, "accessToken")))
                return record;
        }
    }
    throw loginError(kLoginUnavailable, account);
}

void storeOf(const Session& session, const Record& record, const ClaudeAccount& account) {
    session.store().write(entryOf(account), record.dump());
    const Record stored = credentialsOf(session, account);
    if (stringAt(oauth(stored), "accessToken") != stringAt(oauth(record), "accessToken"))
        throw loginError(kSaveFailed, account);
}

std::string tokenRequestBody(const std::string& refreshToken, const Record& oauthObject) {
    Record body = {
        {"grant_type", "refresh_token"}, {"refresh_token", refreshToken}, {"client_id", kClientId}};
    auto scopes = oauthObject.find("scopes");
    if (scopes != oauthObject.end() && scopes->is_array() && !scopes->empty()) {
        std::string joined;
        for (const auto& scope : *scopes) {
            if (!scope.is_string())
                return body.dump();
            if (!joined.empty())
                joined += ' ';
            joined += scope.get<std::string>();
        }
        body["scope"] = joined;
    }
    return body.dump();
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> result;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = std::min(text.find(' ', at), text.size());
        if (end > at)
            result.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return result;
}

// The renewed oauth object from a 200 answer; none when the answer is not usable.
std::optional<Record> renewed(Record oauthObject, const std::string& refreshToken,
                              const platform::HttpResponse& response, double now) {
    if (response.status != 200 || !response.body)
        return std::nullopt;
    const Record answer = parseBounded<Record>(*response.body);
    if (answer.is_discarded() || !answer.is_object())
        return std::nullopt;
    const auto accessToken = stringAt(answer, "access_token");
    const auto expiresIn = numberAt(answer, "expires_in");
    if (!accessToken || accessToken->empty() || !expiresIn)
        return std::nullopt;

    oauthObject["accessToken"] = *accessToken;
    oauthObject["refreshToken"] = stringAt(answer, "refresh_token").value_or(refreshToken);
    oauthObject["expiresAt"] = saturatedMilliseconds(*expiresIn * 1000 + now * 1000);
    if (const auto lifetime = numberAt(answer, "refresh_token_expires_in"))
        oauthObject["refreshTokenExpiresAt"] = saturatedMilliseconds(now * 1000 + *lifetime * 1000);
    if (const auto scope = stringAt(answer, "scope"); scope && !scope->empty())
        oauthObject["scopes"] = words(*scope);
    return oauthObject;
}

Record refreshOf(const Session& session, const Record& previous, const ClaudeAccount& account) {
    Record current = credentialsOf(session, account);
    const Record o = oauth(current);
    if (stringAt(o, "accessToken") != stringAt(oauth(previous), "accessToken") &&
        validAhead(o, session.now()))
        return current;  // the `claude` tool renewed it meanwhile

    const auto refreshToken = stringAt(o, "refreshToken");
    if (!refreshToken || refreshToken->empty())
        throw loginError(kLoginUnavailable, account);

    platform::HttpRequest request;
    request.method = "POST";
    request.url = session.options.tokenUrl;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = tokenRequestBody(*refreshToken, o);
    request.timeout = kRequestTimeout;
    const auto response = send(request, session.options);
    if (response.status == 400 || response.status == 401)
        throw loginError(kRenewFailed, account);

    auto renewedOauth = renewed(o, *refreshToken, response, session.now());
    if (!renewedOauth)
        throw refreshFailed(response.status);
    current["claudeAiOauth"] = std::move(*renewedOauth);
    storeOf(session, current, account);
    return current;
}

std::string tokenOf(const Session& session, const ClaudeAccount& account) {
    Record record = credentialsOf(session, account);
    const auto expiresAt = numberAt(oauth(record), "expiresAt");
    if (expiresAt && *expiresAt / 1000 < session.now() + kRenewalMargin)
        record = refreshOf(session, record, account);
    return stringAt(oauth(record), "accessToken").value_or("");
}

platform::HttpResponse usage(const Session& session, const std::string& accessToken) {
    platform::HttpRequest request;
    request.url = session.options.usageUrl;
    request.headers = {{"Authorization", "Bearer " + accessToken},
                       {"anthropic-beta", "oauth-2025-04-20"}};
    request.timeout = kRequestTimeout;
    return send(request, session.options);
}

BucketMap decodeAnswer(const std::string& body) {
    ClaudeUsage decoded;
    try {
        decoded = ClaudeUsage::decode(body);
    } catch (const std::exception&) {
        throw UsageError(kFormatChanged);
    }
    return BucketMap{{"claude", decoded.bucket()}};
}

}  // namespace

Record oauth(const Record& record) {
    auto it = record.find("claudeAiOauth");
    if (it == record.end() || !it->is_object())
        return Record::object();
    return *it;
}

UsageError loginError(const std::string& text, const ClaudeAccount& account) {
    return UsageError(text, account.recoveryCommand());
}

Record credentials(const ClaudeAccount& account, const Options& options) {
    return credentialsOf(Session(options), account);
}

void store(const Record& record, const ClaudeAccount& account, const Options& options) {
    storeOf(Session(options), record, account);
}

Record refresh(const Record& previous, const ClaudeAccount& account, const Options& options) {
    return refreshOf(Session(options), previous, account);
}

std::string token(const ClaudeAccount& account, const Options& options) {
    return tokenOf(Session(options), account);
}

double retryAfter(const std::optional<std::string>& header, double now) {
    double wait = ClaudeRateLimitError::kMinimum;
    if (header) {
        if (const auto seconds = decimalNumber(*header)) {
            wait = *seconds;
        } else if (const auto instant = parseHttpDate(*header)) {
            wait = *instant - now;
        }
    }
    return ClaudeRateLimitError(wait).retryAfter;
}

platform::HttpResponse send(platform::HttpRequest request, const Options& options) {
    std::erase_if(request.headers, [](const auto& header) { return header.first == "User-Agent"; });
    request.headers.emplace_back("User-Agent",
                                 std::string("Omrivi/") + platform::applicationVersion());
    try {
        return platform::exchange(request, options.http);
    } catch (const platform::HttpError& error) {
        throw UsageError(error.kind == platform::HttpError::Kind::timedOut ? kTimedOut
                                                                           : kUnreachable);
    }
}

BucketMap fetch(const ClaudeAccount& account, const Options& options) {
    const Session session(options);
    auto response = usage(session, tokenOf(session, account));
    if (response.status == 401) {
        const Record renewedRecord = refreshOf(session, credentialsOf(session, account), account);
        response = usage(session, stringAt(oauth(renewedRecord), "accessToken").value_or(""));
    }
    if (response.status == 401 || response.status == 403)
        throw loginError(kRejected, account);
    if (response.status == 429)
        throw ClaudeRateLimitError(retryAfter(response.header("Retry-After"), session.now()));
    if (response.status == 200 && response.body)
        return decodeAnswer(*response.body);
    throw requestFailed(response.status);
}

void stop() {
    sharedSlot().stop();
}

}  // namespace omrivi::ClaudeReader
