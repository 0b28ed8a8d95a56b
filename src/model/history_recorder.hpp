#pragma once

// Keeps the usage history: observes the model and hands every successful refresh's windows
// (every bucket of the source, each of its windows) to the history log. The log failing never
// stops the monitor: that refresh's readings are skipped and the reason goes to the
// diagnostics, until a later refresh is kept again. A quiet model's refreshes are left to the
// monitor that polls.

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "model/usage_model.hpp"
#include "platform/history_log.hpp"

namespace omrivi {

class HistoryRecorder {
  public:
    // How long readings are kept.
    static constexpr std::chrono::hours kKept{24 * 90};

    // Starts observing `model`; both outlive the recorder.
    HistoryRecorder(UsageModel& model, platform::HistoryLog& log);
    ~HistoryRecorder();
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    // Forgets what is older than kKept, once at the start.
    void start();

    // The windows of `source` as its last refresh read them.
    static std::vector<platform::HistoryReading> readings(const UsageModel& model,
                                                          const std::string& source);

  private:
    void observe();
    void report(const std::exception& error);

    UsageModel& model_;
    platform::HistoryLog& log_;
    UsageModel::ObserverId observer_;
    std::map<std::string, TimePoint> recorded_;  // by source key: the refresh kept last
};

}  // namespace omrivi
