// The usage history's two figures: what keeping one refresh's readings costs on the main
// thread, in a database already holding 90 days, and how large the file grows over 90 days of
// three sources refreshed every minute. The usage is simulated: working hours on weekdays,
// spending in bursts, whole percentages from Codex and Claude (whose reset moment jitters by
// a fraction of a second), hundredths from Gemini, five-hour and weekly resets.
//
//   build/bench/history_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>

#include "platform/history_store.hpp"

namespace omrivi {
namespace {

using namespace std::chrono_literals;
using platform::HistoryReading;
using platform::HistoryStore;

constexpr int kDays = 90;
// Monday 2026-01-05 00:00 UTC.
const TimePoint kStart{std::chrono::seconds(1'767'571'200)};

double secondsSince1970(TimePoint moment) {
    return std::chrono::duration<double>(moment.time_since_epoch()).count();
}

// One source's usage, minute by minute.
class SimulatedSource {
  public:
    SimulatedSource(std::string key, bool hundredths, bool jitter, int firstHour, unsigned seed)
        : key_(std::move(key)),
          hundredths_(hundredths),
          jitter_(jitter),
          firstHour_(firstHour),
          random_(seed) {}

    std::vector<HistoryReading> minute(TimePoint now) {
        const auto sinceStart = now - kStart;
        if (now >= fiveReset_) {
            five_ = 0;
            fiveReset_ = now + 5h;
        }
        if (now >= weekReset_) {
            week_ = 0;
            weekReset_ = now + std::chrono::hours(24 * 7);
        }
        const auto day = std::chrono::floor<std::chrono::days>(sinceStart).count();
        const auto hour = std::chrono::floor<std::chrono::hours>(sinceStart).count() % 24;
        const bool workday = day % 7 < 5;
        const bool working = workday && hour >= firstHour_ && hour < firstHour_ + 6;
        if (working && chance_(random_) < 0.5) {
            const double spent = 0.8 * chance_(random_);
            five_ = std::min(100.0, five_ + spent);
            week_ = std::min(100.0, week_ + spent / 8);
        }
        return {reading(0, 300, five_, fiveReset_), reading(1, 10080, week_, weekReset_)};
    }

  private:
    HistoryReading reading(int slot, std::int64_t minutes, double used, TimePoint reset) {
        HistoryReading result;
        result.series = {key_, key_ == "gemini" ? "gemini" : key_.substr(0, 6), slot, minutes};
        result.usedPercent = hundredths_ ? std::round(used * 100) / 100 : std::ceil(used);
        result.resetsAt = secondsSince1970(reset) + (jitter_ ? chance_(random_) - 0.5 : 0);
        return result;
    }

    std::string key_;
    bool hundredths_;
    bool jitter_;
    int firstHour_;
    std::mt19937 random_;
    std::uniform_real_distribution<double> chance_{0, 1};
    double five_ = 0, week_ = 0;
    TimePoint fiveReset_ = kStart, weekReset_ = kStart;
};

std::vector<SimulatedSource> threeSources() {
    return {{"codex", false, false, 8, 1},
            {"claude:Claude Code-credentials", false, true, 10, 2},
            {"gemini", true, false, 13, 3}};
}

// Every minute of `days` days of the three sources, recorded; the moment after the last.
TimePoint simulate(HistoryStore& store, std::vector<SimulatedSource>& sources, int days) {
    TimePoint now = kStart;
    for (int minute = 0; minute < days * 24 * 60; ++minute, now += 1min)
        for (auto& source : sources)
            store.record(source.minute(now), now);
    return now;
}

std::uintmax_t sizeOf(const std::string& path) {
    std::error_code ignored;
    const auto size = std::filesystem::file_size(path, ignored);
    return ignored ? 0 : size;
}

struct Folder {
    Folder() {
        char name[] = "/tmp/omrivi-history-bench-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string path;
};

// 90 days into a new file: its size afterwards (and its log's while the store is open).
void ninetyDays(benchmark::State& state) {
    for (auto _ : state) {
        Folder folder;
        const std::string path = folder.path + "/history.sqlite";
        std::size_t runs = 0;
        std::uintmax_t log = 0;
        {
            HistoryStore store(path);
            auto sources = threeSources();
            const TimePoint end = simulate(store, sources, kDays);
            runs = store.entries({}).size();
            log = sizeOf(path + "-wal");
            store.prune(end - std::chrono::hours(24 * kDays));
        }
        state.counters["file_MB"] = double(sizeOf(path)) / 1e6;
        state.counters["log_MB_while_open"] = double(log) / 1e6;
        state.counters["runs"] = double(runs);
        state.counters["refreshes"] = double(kDays * 24 * 60 * 3);
    }
}
BENCHMARK(ninetyDays)->Iterations(1)->Unit(benchmark::kSecond);

// One refresh of one source (two windows) in a database holding 90 days of three sources:
// `changing` makes every refresh new readings, otherwise they extend the last runs.
void recordOneRefresh(benchmark::State& state) {
    const bool changing = state.range(0) != 0;
    static Folder folder;
    static const std::string path = folder.path + "/history.sqlite";
    static std::vector<SimulatedSource> sources = threeSources();
    static TimePoint now = [] {
        HistoryStore store(path);
        return simulate(store, sources, kDays);
    }();
    HistoryStore store(path);
    store.record(sources[0].minute(now), now);  // opened before the clock starts
    double used = 0;
    for (auto _ : state) {
        now += 1min;
        auto readings = sources[0].minute(now);
        if (changing)
            for (auto& reading : readings)
                reading.usedPercent = used = std::fmod(used + 1, 100);
        store.record(readings, now);
    }
}
BENCHMARK(recordOneRefresh)->Arg(0)->Arg(1)->ArgNames({"changing"})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace omrivi

BENCHMARK_MAIN();
