#include "app/previews/history_fixture.hpp"

#include <cmath>
#include <map>
#include <random>

#include "model/history_recorder.hpp"

namespace omrivi::app {
namespace {

using namespace std::chrono_literals;

constexpr auto kStep = 5min;
constexpr auto kWeek = std::chrono::hours(24 * 7);

double secondsSince1970(TimePoint moment) {
    return std::chrono::duration<double>(moment.time_since_epoch()).count();
}

int utcHour(TimePoint moment) {
    return static_cast<int>(
        std::chrono::floor<std::chrono::hours>(moment.time_since_epoch()).count() % 24);
}

bool working(TimePoint moment) {
    const int hour = utcHour(moment);
    return hour >= 8 && hour < 19;
}

// One window's readings over the week: its resets come every length before the one it
// reports now; within a window the use grows in bursts, scaled so that the current window
// ends at the percentage it has now.
class SimulatedWindow {
  public:
    SimulatedWindow(const LimitWindow& window, TimePoint now, unsigned seed)
        : length_(std::chrono::minutes(*window.windowDurationMins)),
          reset_(TimePoint(std::chrono::duration_cast<TimePoint::duration>(
              std::chrono::duration<double>(*window.resetsAt)))),
          current_(window.usedPercent),
          whole_(std::floor(window.usedPercent) == window.usedPercent) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> chance(0, 1);
        // The same work takes a smaller share of a longer window.
        const double share = std::min(1.0, 1500.0 / double(*window.windowDurationMins));
        for (TimePoint at = now - kWeek; at <= now; at += kStep) {
            const auto index = windowOf(at);
            if (working(at) && chance(random) < 0.35)
                raw_[index] += share * (0.6 + 1.4 * chance(random));
            rawAt_[at] = raw_[index];
        }
        finalRaw_ = raw_[windowOf(now)];
    }

    // The reading at `at`, one of the five-minute steps.
    platform::HistoryReading reading(const platform::HistorySeries& series, TimePoint at) const {
        const auto index = windowOf(at);
        double used = std::min(100.0, rawAt_.at(at));
        if (index == 0)
            used = finalRaw_ > 0 ? current_ * rawAt_.at(at) / finalRaw_ : current_;
        used = whole_ ? std::round(used) : std::round(used * 100) / 100;
        return {series, used, secondsSince1970(reset_ - index * length_)};
    }

  private:
    // 0 for the window that runs now, 1 for the one before, ...
    std::int64_t windowOf(TimePoint at) const { return (reset_ - at) / length_; }

    std::chrono::minutes length_;
    TimePoint reset_;
    double current_;
    bool whole_;
    std::map<std::int64_t, double> raw_;
    std::map<TimePoint, double> rawAt_;
    double finalRaw_ = 0;
};

}  // namespace

bool asleepInHistoryFixture(TimePoint moment) {
    const int hour = utcHour(moment);
    return hour >= 1 && hour < 7;
}

void loadHistoryFixture(platform::HistoryLog& log, const UsageModel& model, TimePoint now) {
    std::vector<std::pair<platform::HistorySeries, SimulatedWindow>> windows;
    unsigned seed = 7;
    for (const auto& source : model.sources())
        for (const auto& reading : HistoryRecorder::readings(model, source)) {
            const LimitWindow window{reading.usedPercent, reading.series.minutes, reading.resetsAt};
            if (window.windowDurationMins && *window.windowDurationMins > 0 && window.resetsAt)
                windows.emplace_back(reading.series, SimulatedWindow(window, now, ++seed));
        }
    const TimePoint first = now - kWeek;
    for (TimePoint at = first; at <= now; at += kStep) {
        if (asleepInHistoryFixture(at))
            continue;
        std::vector<platform::HistoryReading> readings;
        for (const auto& [series, window] : windows)
            readings.push_back(window.reading(series, at));
        log.record(readings, at);
    }
}

}  // namespace omrivi::app
