// The model's fields, its creation from the stored preferences, the derived values and the
// setting operations.

#include "model/usage_model.hpp"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "model/quota_event_memory.hpp"
#include "platform/paths.hpp"

namespace omrivi {
namespace {

// Claude source keys are this prefix followed by the account id.
constexpr const char* kClaudePrefix = "claude:";

bool startsWith(std::string_view text, std::string_view prefix) {
    // A prefix longer than the text compares against a shorter substring and fails.
    return text.substr(0, prefix.size()) == prefix;
}

template <typename T>
T& required(T* pointer, const char* what) {
    // Used in the member initialisers, so a missing login item or scheduler makes construction
    // throw.
    if (!pointer)
        throw std::invalid_argument(what);
    return *pointer;
}

// A stored interval below one minute would make the timers fire back to back.
int storedInterval(const platform::Preferences& preferences) {
    const auto stored = preferences.integer("interval");
    // An absent value, a value of zero or less, or one beyond int falls back to the default of 5
    // minutes.
    if (!stored || *stored < 1 || *stored > INT_MAX)
        return UsageModel::kDefaultInterval;
    return static_cast<int>(*stored);
}

}  // namespace

// Members are initialised in declaration order, so operations_ is ready when the body discovers
// the accounts.
UsageModel::UsageModel(Dependencies dependencies)
    : preferences_(dependencies.preferences ? *dependencies.preferences
                                            : platform::standardPreferences()),
      loginItem_(required(dependencies.loginItem, "no login item")),
      scheduler_(required(dependencies.scheduler, "no scheduler")),
      clock_(std::move(dependencies.clock)),
      operations_(std::make_shared<const SourceOperations>(std::move(dependencies.sources))),
      diagnosticsDirectory_(dependencies.diagnosticsDirectory.empty()
                                ? platform::applicationSupportDirectory()
                                : std::move(dependencies.diagnosticsDirectory)),
      bundlePath_(dependencies.bundlePath.empty() ? platform::executablePath()
                                                  : std::move(dependencies.bundlePath)),
      notifier_(dependencies.notifier),
      notificationMemoryPath_(dependencies.notificationMemoryPath.empty()
                                  ? QuotaEvents::standardMemoryPath()
                                  : std::move(dependencies.notificationMemoryPath)) {
    mode = preferences_.text("mode").value_or(kMenuBar);
    interval = storedInterval(preferences_);
    loginEnabled = loginItem_.status() == platform::LoginStatus::enabled;
    // An unknown or empty stored language falls back to Hungarian.
    language = Language::fromRawValue(preferences_.text("language").value_or(""))
                   .value_or(AppLanguage::hungarian);
    // Without a discovery function there is exactly one account, the fallback.
    claudeAccounts = operations_->discoverClaudeAccounts
                         ? operations_->discoverClaudeAccounts()
                         : std::vector<ClaudeAccount>{ClaudeAccount::fallback()};
    claudeAccountId = preferences_.text("claudeAccount").value_or("");

    const std::string shown = preferences_.text("bucket").value_or("codex");
    // The stored value maps to a provider through its prefix, so any value not starting with
    // "claude" or "gemini" counts as Codex.
    provider = providerOf(shown);
    for (const char* name : {"codex", "gemini"})
        if (auto chosen = preferences_.text(std::string("bucket.") + name))
            choices[name] = *chosen;
    // Older versions stored the chosen bucket key itself under "bucket".
    if (provider != "claude" && shown != provider && !choices.contains(provider))
        choices[provider] = shown;
}

// Destroying the members destroys every timer handle and releases alive_, so results still queued
// find it expired.
UsageModel::~UsageModel() = default;

UsageModel::ObserverId UsageModel::addObserver(std::function<void()> observer) {
    // Ids start at 1 and only grow, so a removed id is never handed out again.
    observers_.emplace_back(++nextObserver_, std::move(observer));
    return nextObserver_;
}

void UsageModel::removeObserver(ObserverId id) {
    // An unknown id removes nothing.
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void UsageModel::notifyObservers() {
    // A copy, so that an observer may add or remove observers.
    const auto observers = observers_;
    for (const auto& [id, observer] : observers)
        observer();
}

void UsageModel::changed() {
    if (onChange)
        onChange();
}

TimePoint UsageModel::now() const {
    // Without an injected clock this is the system clock.
    return clock_ ? clock_() : std::chrono::system_clock::now();
}

// Derived values.

std::string UsageModel::providerOf(std::string_view key) {
    // Matches "claude" with or without the account prefix.
    if (startsWith(key, "claude"))
        return "claude";
    if (startsWith(key, "gemini"))
        return "gemini";
    return "codex";
}

std::string UsageModel::sourceName(std::string_view key) {
    // Codex and Gemini keys are their own source names.
    return startsWith(key, kClaudePrefix) ? "claude" : std::string(key);
}

std::string UsageModel::providerName() const {
    if (provider == "claude")
        return "Claude";
    if (provider == "gemini")
        return "Gemini";
    return "Codex";
}

std::vector<std::string> UsageModel::sources() const {
    // Order: Codex, then one key per Claude account in discovery order, then Gemini.
    std::vector<std::string> keys{"codex"};
    for (const auto& account : claudeAccounts)
        keys.push_back(kClaudePrefix + account.id());
    keys.push_back("gemini");
    return keys;
}

ClaudeAccount UsageModel::claudeAccount() const {
    const auto found =
        std::find_if(claudeAccounts.begin(), claudeAccounts.end(),
                     [&](const auto& account) { return account.id() == claudeAccountId; });
    if (found != claudeAccounts.end())
        return *found;
    // A selected id that is unknown falls back to the first account, or to the fallback account
    // when there are none.
    return claudeAccounts.empty() ? ClaudeAccount::fallback() : claudeAccounts.front();
}

std::optional<ClaudeAccount> UsageModel::claudeAccount(std::string_view key) const {
    if (!startsWith(key, kClaudePrefix))
        return std::nullopt;
    // The rest of the key after the prefix is the account id, compared exactly.
    const std::string_view id = key.substr(std::string_view(kClaudePrefix).size());
    for (const auto& account : claudeAccounts)
        if (account.id() == id)
            return account;
    return std::nullopt;
}

std::string UsageModel::stateKey() const {
    // For Claude the state key names the selected account, so switching accounts switches the
    // shown state.
    return provider == "claude" ? kClaudePrefix + claudeAccount().id() : provider;
}

SourceState UsageModel::state(const std::string& key) const {
    const auto found = states.find(key);
    // A key never refreshed reads as a default state rather than being inserted.
    return found == states.end() ? SourceState{} : found->second;
}

std::vector<std::string> UsageModel::bucketKeys(std::string_view provider) const {
    std::vector<std::string> keys;
    for (const auto& [key, bucket] : buckets)
        if (providerOf(key) == provider)
            keys.push_back(key);
    // The map keeps its keys in ascending order; the provider's own key goes first.
    const auto own = std::find(keys.begin(), keys.end(), provider);
    if (own != keys.end())
        std::rotate(keys.begin(), own, own + 1);
    return keys;
}

std::optional<std::string> UsageModel::choice(const std::string& provider) const {
    const auto keys = bucketKeys(provider);
    const auto chosen = choices.find(provider);
    // A stored choice counts only while its bucket still exists; otherwise the first key, own key
    // first, stands in.
    if (chosen != choices.end() &&
        std::find(keys.begin(), keys.end(), chosen->second) != keys.end())
        return chosen->second;
    if (keys.empty())
        return std::nullopt;
    return keys.front();
}

std::optional<Bucket> UsageModel::bucket(std::string_view key) const {
    // Claude keys read the per-account buckets; all other keys go through the provider's chosen
    // bucket.
    if (const auto account = claudeAccount(key)) {
        const auto found = claudeBuckets.find(account->id());
        if (found == claudeBuckets.end())
            return std::nullopt;
        return found->second;
    }
    const auto chosen = choice(std::string(key));
    if (!chosen)
        return std::nullopt;
    const auto found = buckets.find(*chosen);
    if (found == buckets.end())
        return std::nullopt;
    return found->second;
}

std::optional<Bucket> UsageModel::current() const {
    return bucket(stateKey());
}

std::optional<int> UsageModel::used() const {
    const auto shown = current();
    return shown ? shown->used() : std::nullopt;
}

std::optional<int> UsageModel::remaining() const {
    const auto shown = current();
    return shown ? shown->remaining() : std::nullopt;
}

std::optional<TimePoint> UsageModel::lastUpdate() const {
    return state(stateKey()).lastUpdate;
}

std::optional<std::string> UsageModel::failure() const {
    return state(stateKey()).failure;
}

int UsageModel::minutes(std::string_view key) const {
    // Claude never goes below 5 minutes: with interval 2, Claude keys get 5 and the others 2.
    return startsWith(key, kClaudePrefix) ? std::max(interval, kClaudeMinimumMinutes) : interval;
}

bool UsageModel::isStale(const std::string& key) const {
    const SourceState current = state(key);
    // Never updated, or failed last time, counts as stale at once.
    if (!current.lastUpdate || current.failure)
        return true;
    const double elapsed = std::chrono::duration<double>(now() - *current.lastUpdate).count();
    // Example: with 5 minutes the data turns stale after 300 + 45 = 345 s.
    return elapsed > minutes(key) * 60.0 + static_cast<double>(kStaleGrace.count());
}

bool UsageModel::stale() const {
    return isStale(stateKey());
}

std::optional<AccountInfo> UsageModel::account(std::string_view key) const {
    if (const auto claude = claudeAccount(key))
        return claude->info();
    if (key == "codex")
        return codexAccount;
    return std::nullopt;
}

std::optional<AccountInfo> UsageModel::account() const {
    return account(stateKey());
}

bool UsageModel::loading() const {
    // True while any source, not only the shown one, is fetching.
    return std::any_of(states.begin(), states.end(),
                       [](const auto& entry) { return entry.second.loading; });
}

// Settings.

void UsageModel::select(const std::string& key) {
    // A Claude key also selects its account and remembers it; any other key becomes the provider
    // as given.
    if (const auto account = claudeAccount(key)) {
        provider = "claude";
        claudeAccountId = account->id();
        preferences_.setText("claudeAccount", claudeAccountId);
    } else {
        provider = key;
    }
    // Stores the provider, not a bucket key; bucket choices live under "bucket.<provider>".
    preferences_.setText("bucket", provider);
    notifyObservers();
    changed();
    writeDiagnostics();
}

void UsageModel::choose(const std::string& key) {
    // The owning provider follows from the key's prefix, so a key is filed under the provider it
    // names.
    const std::string owner = providerOf(key);
    choices[owner] = key;
    preferences_.setText("bucket." + owner, key);
    notifyObservers();
    changed();
}

void UsageModel::setMode(const std::string& newMode) {
    mode = newMode;
    preferences_.setText("mode", mode);
    notifyObservers();
    changed();
}

void UsageModel::setInterval(int newMinutes) {
    // Below one minute the timers would fire back to back.
    interval = std::max(newMinutes, 1);
    preferences_.setInteger("interval", interval);
    // Running timers restart with the new interval from now; sources that are fetching are
    // skipped.
    for (const auto& key : sources())
        if (!state(key).loading)
            schedule(key);
    notifyObservers();
    changed();
}

void UsageModel::setLanguage(AppLanguage newLanguage) {
    // Stored before the field changes, so a failing store leaves the field as it was.
    preferences_.setText("language", Language::rawValue(newLanguage));
    language = newLanguage;
    notifyObservers();
    changed();
}

void UsageModel::setLogin(bool enabled) {
    try {
        // The status is read back after the call, since enabling may leave approval still pending.
        enabled ? loginItem_.enable() : loginItem_.disable();
        const platform::LoginStatus status = loginItem_.status();
        loginEnabled = status == platform::LoginStatus::enabled;
        loginMessage = status == platform::LoginStatus::requiresApproval
                           ? std::optional<std::string>(kApprovalMessage)
                           : std::nullopt;
    } catch (const std::exception& error) {
        // On failure loginEnabled keeps its previous value.
        loginMessage = kLoginFailure + describe(error);
    }
    notifyObservers();
    writeDiagnostics();
}

void UsageModel::setUpLoginOnce() {
    // Once configured, this never touches the login item again.
    if (preferences_.boolean("loginConfigured").value_or(false))
        return;
    if (!loginItem_.declinedByUser()) {
        setLogin(true);
        // loginEnabled is false both on failure and while approval is pending, so the flag stays
        // unset.
        if (!loginEnabled)
            return;  // the next start tries again
    }
    preferences_.setBoolean("loginConfigured", true);
}

void UsageModel::setQuiet(bool quiet) {
    // Repeating the same state keeps the ledger and its generation.
    if (quiet == quiet_)
        return;
    quiet_ = quiet;
    // What was sent before is forgotten: its answers no longer count, and the remembered
    // events are read afresh when they are next needed.
    ledger_.reset();
    // Answers tagged with an older generation then no longer match.
    ++ledgerGeneration_;
    if (!quiet_)
        writeDiagnostics();
}

void UsageModel::discoverClaudeAccounts() {
    if (!operations_->discoverClaudeAccounts)
        return;
    auto found = operations_->discoverClaudeAccounts();
    // An unchanged list notifies no one.
    if (found == claudeAccounts)
        return;
    claudeAccounts = std::move(found);
    // The states, buckets and request times of vanished accounts stay; only their timers go.
    std::erase_if(timers_, [&](const auto& entry) {
        // Only timers of Claude keys whose account is no longer discovered are dropped.
        return startsWith(entry.first, kClaudePrefix) && !claudeAccount(entry.first);
    });
    notifyObservers();
}

}  // namespace omrivi
