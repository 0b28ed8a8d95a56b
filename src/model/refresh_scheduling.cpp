// Refreshing: one one-shot timer per source key, the fetch on the source's serial queue, the
// back-off after failures and the spacing between two requests to one Claude account.

#include <algorithm>

#include "model/saturating_time.hpp"
#include "model/usage_model.hpp"

namespace omrivi {

using platform::Seconds;

// Every Claude account's key maps to the one "omrivi.claude" queue, so fetches for two Claude
// accounts run one after the other.
std::string UsageModel::queueName(std::string_view source) {
    // Any other source name runs the Codex reader, so it waits in the Codex queue.
    if (source == "claude" || source == "gemini")
        return "omrivi." + std::string(source);
    return "omrivi.codex";
}

// The constructor refreshes nothing, so the first fetches start here.
void UsageModel::start() {
    refreshAll();
}

void UsageModel::sleep() {
    // Set first: refresh and schedule both return early while it is true, so a fetch already
    // running cannot plan a new timer.
    sleeping = true;
    stopTimers();
}

void UsageModel::wake() {
    // Cleared before refreshAll, which would otherwise do nothing.
    sleeping = false;
    refreshAll();
}

void UsageModel::refreshAll() {
    // Rediscovered first so that sources() yields the current Claude keys.
    discoverClaudeAccounts();
    for (const auto& key : sources())
        refresh(key);
}

void UsageModel::refresh(const std::string& key) {
    // At most one fetch per key at a time; a timer that fires during a fetch is dropped.
    if (sleeping || state(key).loading)
        return;
    const std::string source = sourceName(key);
    std::optional<ClaudeAccount> account;
    if (source == "claude") {
        discoverClaudeAccounts();
        account = claudeAccount(key);
        // A key whose account has vanished is neither fetched nor rescheduled.
        if (!account)
            return;
        const auto next = claudeNextRequest_.find(account->id());
        // Still inside the spacing: no fetch, only a timer, which schedule stretches to the next
        // allowed moment. Example: a request at t=0 allows the next at t=300 s, so a refresh at
        // t=120 s waits at least 180 s.
        if (next != claudeNextRequest_.end() && now() < next->second) {
            schedule(key);
            changed();
            return;
        }
        // The spacing counts from the start of a request, whatever its outcome.
        claudeNextRequest_[account->id()] = saturatingLater(now(), kClaudeSpacing);
    }
    states[key].loading = true;
    // Drops the pending timer handle for the key while its fetch runs.
    timers_.erase(key);
    notifyObservers();
    changed();

    // Queued work reaches the model only through this weak pointer. The operations are captured by
    // shared pointer, so they stay valid even if the model goes first.
    std::weak_ptr<int> alive = alive_;
    scheduler_.submit(queueName(source),
                      [this, alive, operations = operations_, key, source,
                       account]() -> platform::MainThreadWork {
                          // Runs on the source's queue; fetch is static and touches no model
                          // state.
                          Outcome outcome = fetch(*operations, source, account);
                          return
                              [this, alive, key, account, outcome = std::move(outcome)]() mutable {
                                  // The result is dropped when the model no longer exists.
                                  if (!alive.expired())
                                      finish(key, account, std::move(outcome));
                              };
                      });
}

// Exactly one of buckets and error ends up set. A given account selects the Claude reader whatever
// the source name; only the Codex reader also yields account info.
UsageModel::Outcome UsageModel::fetch(const SourceOperations& operations, const std::string& source,
                                      const std::optional<ClaudeAccount>& account) {
    Outcome outcome;
    try {
        if (account) {
            outcome.buckets = operations.claude(*account);
        } else if (source == "gemini") {
            outcome.buckets = operations.gemini();
        } else {
            CodexReader::Result result = operations.codex();
            outcome.buckets = std::move(result.buckets);
            outcome.info = std::move(result.account);
        }
    } catch (...) {
        // Every exception, of any type, is carried back to the main thread instead of leaving the
        // queue.
        outcome.error = std::current_exception();
    }
    return outcome;
}

void UsageModel::schedule(const std::string& key) {
    // Any earlier timer for the key is replaced.
    timers_.erase(key);
    if (sleeping)
        return;
    // Back-off example: interval 5 and two failures give 300·4 = 1200 s; five failures clamp to 3
    // doublings, 300·8 = 2400 s, capped at 1800 s.
    const int doublings = std::clamp(state(key).failureCount, 0, kMaximumBackOffDoublings);
    const double planned = minutes(key) * 60.0 * (1 << doublings);
    Seconds delay(std::min(planned, static_cast<double>(kDelayCeiling.count())));
    if (const auto account = claudeAccount(key)) {
        const auto next = claudeNextRequest_.find(account->id());
        if (next != claudeNextRequest_.end())
            delay = std::max(delay, Seconds(next->second - now()));
    }
    // Ten percent of the delay, at most 30 s: 1200 s gets 30 s, 120 s gets 12 s.
    const Seconds tolerance = std::min(delay * 0.1, Seconds(kMaximumTolerance));
    // The timer belongs to the model: it is stopped when the model goes, so it never outlives it.
    auto handle = scheduler_.schedule(delay, tolerance, [this, key] {
        // The entry is removed before refresh, which may plan a new one under the same key.
        timers_.erase(key);
        refresh(key);
    });
    // Kept with the handle so that plannedTimer can report it.
    timers_[key] = PendingTimer{std::move(handle), PlannedTimer{delay, tolerance}};
}

void UsageModel::stopTimers() {
    timers_.clear();
}

std::optional<UsageModel::PlannedTimer> UsageModel::plannedTimer(const std::string& key) const {
    const auto found = timers_.find(key);
    if (found == timers_.end())
        return std::nullopt;
    return found->second.planned;
}

std::optional<TimePoint> UsageModel::nextRequest(const std::string& accountId) const {
    const auto found = claudeNextRequest_.find(accountId);
    if (found == claudeNextRequest_.end())
        return std::nullopt;
    return found->second;
}

}  // namespace omrivi
