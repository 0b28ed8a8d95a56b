#include "sources/claude/claude_reader.hpp"

#include <locale.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/paths.hpp"
#include "records/bounded_json.hpp"
#include "records/records_json.hpp"
#include "records/text.hpp"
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
// How often a renewal looks again at a lock that another program holds.
constexpr std::chrono::milliseconds kLockPoll{100};
// Far longer than any token's real lifetime (hours for the access token, weeks for the
// refresh token); an answer beyond it is broken, not generous.
constexpr double kMaxLifetime = 10 * 365 * 86400.0;
// Real tokens are a few hundred bytes; the whole record must stay readable under the
// credentials file's 64 KiB cap.
constexpr std::size_t kMaxTokenBytes = 8192;

UsageError refreshFailed(long status) {
    return UsageError("A Claude-bejelentkezés frissítése nem sikerült (HTTP " +
                      std::to_string(status) + "). Később újrapróbáljuk.");
}

UsageError requestFailed(long status) {
    return UsageError("A Claude keretlekérdezés nem sikerült (HTTP " + std::to_string(status) +
                      ").");
}

platform::ChildSlot processSlot;

// The renewals whose token request has been sent and whose answer is not stored yet: the
// server may already have spent the old refresh token, so shutting down waits for them a
// little, and for one whose answer is in hand until it is stored.
class Renewals {
  public:
    void begin() {
        std::lock_guard guard(mutex_);
        ++waiting_;
    }
    // The answer is in hand; storing it ends by `storedBy`.
    void answered(std::chrono::steady_clock::time_point storedBy) {
        std::lock_guard guard(mutex_);
        --waiting_;
        ++storing_;
        storedBy_ = std::max(storedBy_, storedBy);
    }
    void end(bool answered) {
        std::lock_guard guard(mutex_);
        --(answered ? storing_ : waiting_);
        done_.notify_all();
    }
    bool awaitNone(std::chrono::milliseconds grace) {
        std::unique_lock lock(mutex_);
        done_.wait_for(lock, grace, [this] { return waiting_ == 0 && storing_ == 0; });
        done_.wait_until(lock, storedBy_, [this] { return storing_ == 0; });
        return waiting_ == 0 && storing_ == 0;
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    int waiting_ = 0;
    int storing_ = 0;
    std::chrono::steady_clock::time_point storedBy_{};
};

Renewals& renewals() {
    static Renewals instance;
    return instance;
}

// The options of one call with every default filled in.
class Session {
  public:
    explicit Session(const Options& options) : options(options), slot(options.slotOr(processSlot)) {
        if (options.store) {
            store_ = options.store;
            return;
        }
        owned_ = platform::makeStandardSecretStore(options.home, slot);
        store_ = owned_.get();
    }

    double now() const {
        if (options.now)
            return options.now();
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    // Every access of the store stops once stop() was called, whichever backend it is,
    // except while a renewal whose request was sent stores its answer.
    platform::SecretStore& store() const {
        if (slot.stopping() && !spending_)
            throw UsageError(platform::kShuttingDownText);
        return *store_;
    }

    // Until the first of `options.lockWait` and the HTTP outer bound has passed from now.
    std::chrono::steady_clock::time_point lockDeadline() const {
        return std::chrono::steady_clock::now() +
               std::min<std::chrono::milliseconds>(options.lockWait, options.http.outerBound);
    }

    const Options& options;
    platform::ChildSlot& slot;

  private:
    friend class Spending;
    std::unique_ptr<platform::SecretStore> owned_;
    platform::SecretStore* store_ = nullptr;
    mutable bool spending_ = false;
};

// From the token request until its answer is stored (or refused): the store stays open to
// this session after stop(), and shutting down waits for it a little, and once the answer is
// in hand until it is stored.
class Spending {
  public:
    explicit Spending(const Session& session) : session_(session) {
        session_.spending_ = true;
        renewals().begin();
    }
    ~Spending() {
        renewals().end(answered_);
        session_.spending_ = false;
    }
    Spending(const Spending&) = delete;
    Spending& operator=(const Spending&) = delete;

    // The answer brought new tokens: storing them waits for the write lock and then writes.
    void answered() {
        answered_ = true;
        renewals().answered(std::chrono::steady_clock::now() + session_.options.writeLockWait +
                            kStoreTime);
    }

  private:
    // More than a write and its check take, even on a slow disk.
    static constexpr std::chrono::seconds kStoreTime{5};

    const Session& session_;
    bool answered_ = false;
};

platform::SecretEntry entryOf(const ClaudeAccount& account) {
    return platform::SecretEntry{account.service, account.configDir};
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

// What a token answer may carry: a usable token of a sane size.
bool plausibleToken(const std::optional<std::string>& token) {
    return usableToken(token) && token->size() <= kMaxTokenBytes;
}

bool plausibleLifetime(double seconds) {
    return seconds > 0 && seconds <= kMaxLifetime;
}

// Seconds from now as whole milliseconds since 1970, the fraction dropped.
std::int64_t millisecondsAfter(double now, double seconds) {
    return static_cast<std::int64_t>(now * 1000 + seconds * 1000);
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

// The stored record when it is a JSON object; none when the store holds nothing usable.
std::optional<Record> storedObject(const Session& session, const ClaudeAccount& account) {
    const auto secret = session.store().read(entryOf(account));
    if (!secret)
        return std::nullopt;
    Record record = parseBounded<Record>(*secret);
    if (record.is_discarded() || !record.is_object())
        return std::nullopt;
    return record;
}

Record credentialsOf(const Session& session, const ClaudeAccount& account) {
    if (auto record = storedObject(session, account)) {
        auto inner = record->find("claudeAiOauth");
        if (inner != record->end() && inner->is_object() &&
            usableToken(stringOrNothing(*inner, "accessToken")))
            return std::move(*record);
    }
    throw loginError(kLoginUnavailable, account);
}

void storeOf(const Session& session, const Record& record, const ClaudeAccount& account) {
    try {
        session.store().write(entryOf(account), record.dump());
    } catch (const std::system_error&) {
        // A read-only folder, a full disk: the file stays as it was, and signing in again
        // is what the user can do about it once the cause is gone.
        throw loginError(kSaveFailed, account);
    }
    const Record stored = credentialsOf(session, account);
    if (stringOrNothing(oauth(stored), "accessToken") !=
        stringOrNothing(oauth(record), "accessToken"))
        throw loginError(kSaveFailed, account);
}

// The store's lock when it is free; none while another program holds it. A lock that cannot
// be taken at all means that nothing can be written there either.
std::unique_ptr<platform::SecretLock> tryLock(const Session& session, const ClaudeAccount& account,
                                              platform::LockPurpose purpose) {
    try {
        return session.store().tryLock(entryOf(account), purpose);
    } catch (const std::system_error&) {
        throw loginError(kSaveFailed, account);
    }
}

// Tries to take the store's lock until the deadline; none when it stayed held.
std::unique_ptr<platform::SecretLock> waitForLock(const Session& session,
                                                  const ClaudeAccount& account,
                                                  platform::LockPurpose purpose,
                                                  std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (auto lock = tryLock(session, account, purpose))
            return lock;
        if (std::chrono::steady_clock::now() >= deadline)
            return nullptr;
        std::this_thread::sleep_for(kLockPoll);
    }
}

// The write lock for new tokens in hand. The refresh token is spent, so the wait lasts as
// long as the `claude` tool lets a holder keep the lock before it counts the holder as gone
// (a lock that nobody touched for that long is broken on the way by its age); a lock still
// held then is broken all the same. None only when another program takes it again at once.
std::unique_ptr<platform::SecretLock> writeLock(const Session& session,
                                                const ClaudeAccount& account) {
    const auto write = platform::LockPurpose::write;
    if (auto lock = waitForLock(session, account, write,
                                std::chrono::steady_clock::now() + session.options.writeLockWait))
        return lock;
    session.store().breakLock(entryOf(account), write);
    return tryLock(session, account, write);
}

// Writes the renewed members onto the record as the store holds it at this moment, under
// the write lock, so that whatever another program wrote meanwhile stays; `fallback` when
// the store holds no record any more.
Record storeRenewed(const Session& session, const Record& members, Record fallback,
                    const ClaudeAccount& account) {
    const auto lock = writeLock(session, account);
    if (!lock)
        throw loginError(kSaveFailed, account);
    Record record = storedObject(session, account).value_or(std::move(fallback));
    auto& inner = record["claudeAiOauth"];
    if (!inner.is_object())
        inner = Record::object();
    for (const auto& [name, value] : members.items())
        inner[name] = value;
    storeOf(session, record, account);
    return record;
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

// The oauth members that a 200 answer renews; none when the answer is malformed: a token that
// could not be sent or stored, a lifetime that is not a sane positive number.
std::optional<Record> renewedMembers(const std::string& refreshToken,
                                     const platform::HttpResponse& response, double now) {
    if (response.status != 200 || !response.body)
        return std::nullopt;
    const Record answer = parseBounded<Record>(*response.body);
    if (answer.is_discarded() || !answer.is_object())
        return std::nullopt;
    const auto accessToken = stringOrNothing(answer, "access_token");
    const auto newRefreshToken = stringOrNothing(answer, "refresh_token");
    const auto expiresIn = numberAt(answer, "expires_in");
    const auto refreshLifetime = numberAt(answer, "refresh_token_expires_in");
    if (!plausibleToken(accessToken) || !expiresIn || !plausibleLifetime(*expiresIn))
        return std::nullopt;
    if (newRefreshToken && !newRefreshToken->empty() && !plausibleToken(newRefreshToken))
        return std::nullopt;
    if (refreshLifetime && !plausibleLifetime(*refreshLifetime))
        return std::nullopt;

    Record members = Record::object();
    members["accessToken"] = *accessToken;
    members["refreshToken"] = newRefreshToken.value_or(refreshToken);
    members["expiresAt"] = millisecondsAfter(now, *expiresIn);
    if (refreshLifetime)
        members["refreshTokenExpiresAt"] = millisecondsAfter(now, *refreshLifetime);
    if (const auto scope = stringOrNothing(answer, "scope"); scope && !scope->empty())
        members["scopes"] = words(*scope);
    return members;
}

// Whether `current` holds a token that another program renewed since `previous` was read.
bool renewedSince(const Record& previous, const Record& current, double now) {
    const Record o = oauth(current);
    return stringOrNothing(o, "accessToken") != stringOrNothing(oauth(previous), "accessToken") &&
           validAhead(o, now);
}

// Spends the refresh token of `current` (read under the renewal lock) and stores the answer.
Record renewOf(const Session& session, const Record& current, const ClaudeAccount& account) {
    const Record o = oauth(current);
    const auto refreshToken = stringOrNothing(o, "refreshToken");
    if (!refreshToken || refreshToken->empty())
        throw loginError(kLoginUnavailable, account);

    platform::HttpRequest request;
    request.method = "POST";
    request.url = session.options.tokenUrl;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = tokenRequestBody(*refreshToken, o);
    request.timeout = kRequestTimeout;
    Spending spending(session);
    const auto response = send(request, session.options);
    if (response.status == 400 || response.status == 401)
        throw loginError(kRenewFailed, account);

    const auto members = renewedMembers(*refreshToken, response, session.now());
    if (!members)
        throw refreshFailed(response.status);
    spending.answered();
    return storeRenewed(session, *members, current, account);
}

// Renews under the `claude` tool's renewal lock. While the tool holds it, reads the record
// again now and then and takes the tool's new token as soon as it is there; once the lock is
// ours, reads it once more, as the holder before us may have renewed it.
Record refreshOf(const Session& session, const Record& previous, const ClaudeAccount& account) {
    const auto deadline = session.lockDeadline();
    for (;;) {
        const auto lock = tryLock(session, account, platform::LockPurpose::renewal);
        Record current = credentialsOf(session, account);
        if (renewedSince(previous, current, session.now()))
            return current;
        if (lock)
            return renewOf(session, current, account);
        if (std::chrono::steady_clock::now() >= deadline)
            throw UsageError(kTimedOut);
        std::this_thread::sleep_for(kLockPoll);
    }
}

std::string tokenOf(const Session& session, const ClaudeAccount& account) {
    Record record = credentialsOf(session, account);
    const auto expiresAt = numberAt(oauth(record), "expiresAt");
    if (expiresAt && *expiresAt / 1000 < session.now() + kRenewalMargin)
        record = refreshOf(session, record, account);
    return stringOrNothing(oauth(record), "accessToken").value_or("");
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
        response =
            usage(session, stringOrNothing(oauth(renewedRecord), "accessToken").value_or(""));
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
    processSlot.stop();
}

bool finish(std::chrono::milliseconds grace) {
    return renewals().awaitNone(grace);
}

}  // namespace omrivi::ClaudeReader
