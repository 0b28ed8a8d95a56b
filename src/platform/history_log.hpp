#pragma once

// The usage history as its users see it: the readings of every window of every source, each
// run of identical consecutive readings kept once with the moments it was first and last
// seen. The model's recorder writes it and the history view and `omrivi --history` read it,
// without knowing how it is stored.

#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/records.hpp"

namespace omrivi::platform {

// Which window a reading belongs to.
struct HistorySeries {
    std::string source;  // the source key: "codex", "gemini", "claude:<account id>"
    std::string bucket;  // the bucket key within the source
    int slot = 0;        // 0: the bucket's primary window, 1: its secondary one
    std::optional<std::int64_t> minutes;  // the window's length

    auto operator<=>(const HistorySeries&) const = default;
};

// One window as one successful refresh read it.
struct HistoryReading {
    HistorySeries series;
    double usedPercent = 0;
    std::optional<double> resetsAt;  // seconds since 1970
};

// A run of identical consecutive readings of one window.
struct HistoryEntry {
    HistorySeries series;
    double usedPercent = 0;
    std::optional<double> resetsAt;  // seconds since 1970
    TimePoint from;                  // first seen
    TimePoint to;                    // last seen

    bool operator==(const HistoryEntry&) const = default;
};

struct HistoryQuery {
    TimePoint since;  // the runs last seen at this moment or later
    // A source key, or a provider name for every source of that provider; none: all.
    std::optional<std::string> source;
};

// Why the history could not be read or written. The text is Hungarian, for the diagnostics
// and the command line's errors.
struct HistoryError : std::runtime_error {
    enum class Kind { busy, full, corrupt, newerVersion, unavailable };
    HistoryError(Kind kind, const std::string& text) : std::runtime_error(text), kind(kind) {}
    Kind kind;
};

class HistoryLog {
  public:
    virtual ~HistoryLog() = default;

    // Keeps the readings of one refresh, taken at `at`: a reading equal to the last one of its
    // window extends that run, any other starts a new one. Throws HistoryError; then none of
    // the readings is kept.
    virtual void record(const std::vector<HistoryReading>& readings, TimePoint at) = 0;

    // Forgets the runs last seen before `before`. Throws HistoryError.
    virtual void prune(TimePoint before) = 0;

    // The runs that `query` asks for, by series (source, bucket, slot, length), then in the
    // order of their first moments. Throws HistoryError.
    virtual std::vector<HistoryEntry> entries(const HistoryQuery& query) = 0;
};

}  // namespace omrivi::platform
