/*
 * Writes each source's newest successful refresh into the history log. The constructor registers
 * observe() with the model, and the destructor removes it. observe() compares each source's
 * lastUpdate with the one kept in recorded_, and only a new moment is read through readings() and
 * handed to the log. Log errors become the model's historyFailure, which the next good write
 * clears.
 */
#include "model/history_recorder.hpp"

namespace omrivi {
namespace {

// The buckets a source's refresh brings, by bucket key: a Claude account's one, or every
// bucket of the provider.
std::vector<std::pair<std::string, Bucket>> sourceBuckets(const UsageModel& model,
                                                          const std::string& source) {
    std::vector<std::pair<std::string, Bucket>> list;
    // A Claude account source has at most its one bucket, filed under the key "claude" whatever
    // the account.
    if (const auto account = model.claudeAccount(source)) {
        if (const auto found = model.claudeBuckets.find(account->id());
            found != model.claudeBuckets.end())
            list.emplace_back("claude", found->second);
        return list;
    }
    for (const auto& key : model.bucketKeys(UsageModel::providerOf(source)))
        list.emplace_back(key, model.buckets.at(key));
    return list;
}

}  // namespace

HistoryRecorder::HistoryRecorder(UsageModel& model, platform::HistoryLog& log)
    : model_(model), log_(log), observer_(model.addObserver([this] { observe(); })) {}

HistoryRecorder::~HistoryRecorder() {
    model_.removeObserver(observer_);
}

void HistoryRecorder::start() {
    try {
        log_.prune(model_.now() - kKept);
    } catch (const std::exception& error) {
        report(error);
    }
}

std::vector<platform::HistoryReading> HistoryRecorder::readings(const UsageModel& model,
                                                                const std::string& source) {
    std::vector<platform::HistoryReading> list;
    for (const auto& [key, bucket] : sourceBuckets(model, source)) {
        int slot = 0;
        // Slot 0 is the primary window and slot 1 the secondary; the slot advances even past an
        // absent window, so a secondary alone still gets slot 1.
        for (const auto& window : {bucket.primary, bucket.secondary}) {
            if (window)
                list.push_back({{source, key, slot, window->windowDurationMins},
                                window->usedPercent,
                                window->resetsAt});
            ++slot;
        }
    }
    return list;
}

void HistoryRecorder::observe() {
    // A quiet model's monitor stands by for another one, which keeps the history.
    if (model_.quiet())
        return;
    for (const auto& source : model_.sources()) {
        const auto updated = model_.state(source).lastUpdate;
        if (!updated)
            continue;
        const auto kept = recorded_.find(source);
        // An unchanged lastUpdate means this refresh was already handled, so each refresh reaches
        // the log once however often observers fire.
        if (kept != recorded_.end() && kept->second == *updated)
            continue;
        // Whatever happens now, this refresh is done with: a failure skips it for good.
        recorded_[source] = *updated;
        try {
            log_.record(readings(model_, source), *updated);
            // A successful write clears an earlier failure shown in the diagnostics.
            model_.historyFailure.reset();
        } catch (const std::exception& error) {
            report(error);
        }
    }
}

void HistoryRecorder::report(const std::exception& error) {
    model_.historyFailure = error.what();
}

}  // namespace omrivi
