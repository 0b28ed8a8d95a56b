// Filing the outcome of a fetch: buckets where the key scheme puts them, success or failure in
// the key's state, a Claude rate-limit answer's waiting time, then the next timer.

#include "model/saturating_time.hpp"
#include "model/usage_model.hpp"
#include "sources/claude/claude_reader.hpp"

namespace omrivi {

void UsageModel::finish(const std::string& key, const std::optional<ClaudeAccount>& account,
                        Outcome outcome) {
    SourceState updated = state(key);
    updated.loading = false;
    if (outcome.error) {
        fileFailure(updated, account, outcome.error);
    } else {
        fileBuckets(key, account, std::move(outcome.buckets).value_or(BucketMap{}),
                    std::move(outcome.info));
        updated.lastUpdate = now();
        updated.failure.reset();
        updated.recoveryCommand.reset();
        updated.signInNeeded = false;
        updated.failureCount = 0;
    }
    states[key] = std::move(updated);
    schedule(key);
    announce(key);
    notifyObservers();
    changed();
    writeDiagnostics();
}

void UsageModel::fileBuckets(const std::string& key, const std::optional<ClaudeAccount>& account,
                             BucketMap fetched, std::optional<AccountInfo> info) {
    if (account) {
        // A Claude result carries the account's one bucket; anything else in it is ignored.
        const auto found = fetched.find("claude");
        if (found != fetched.end())
            claudeBuckets[account->id()] = found->second;
        return;
    }
    const std::string owner = providerOf(key);
    std::erase_if(buckets, [&](const auto& entry) { return providerOf(entry.first) == owner; });
    for (auto& [bucketKey, bucket] : fetched)
        buckets[bucketKey] = std::move(bucket);
    if (key == "codex")
        codexAccount = std::move(info);
}

void UsageModel::fileFailure(SourceState& failed, const std::optional<ClaudeAccount>& account,
                             const std::exception_ptr& error) {
    failed.failure = describe(error);
    failed.recoveryCommand.reset();
    failed.signInNeeded = false;
    failed.failureCount += 1;
    try {
        std::rethrow_exception(error);
    } catch (const UsageError& usage) {
        failed.recoveryCommand = usage.recoveryCommand;
        failed.signInNeeded = usage.signInNeeded;
    } catch (const ClaudeRateLimitError& limited) {
        // Replaces the spacing that the request set when it started.
        if (account)
            claudeNextRequest_[account->id()] =
                saturatingLater(now(), std::chrono::duration<double>(limited.retryAfter));
    } catch (...) {
    }
}

}  // namespace omrivi
