#include "model/quota_events.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "records/text.hpp"

namespace omrivi::QuotaEvents {
namespace {

Event windowEvent(Kind kind, const std::string& source, const WindowReading& reading,
                  int threshold = 0) {
    Event event;
    event.kind = kind;
    event.source = source;
    event.window = reading;
    event.threshold = threshold;
    return event;
}

double samePeriodTolerance(const std::optional<std::int64_t>& minutes) {
    if (minutes && *minutes > 0)
        return std::min(kSamePeriodSeconds, static_cast<double>(*minutes) * 30);
    return kSamePeriodSeconds;
}

// Whether `reading` still belongs to the period in which `before` reached its thresholds.
bool samePeriod(const RememberedWindow& before, const WindowReading& reading, int lowest,
                double now) {
    // Without a known reset moment the period lasts as long as the window stays high.
    if (!before.resetsAt)
        return reading.used >= lowest;
    // A reading without a reset moment cannot have left a period that has not ended yet.
    if (!reading.resetsAt)
        return now < *before.resetsAt;
    return std::abs(*reading.resetsAt - *before.resetsAt) <= samePeriodTolerance(reading.minutes);
}

// Whether `reading` comes from a period after the remembered one reset.
bool afterReset(const RememberedWindow& before, const WindowReading& reading, double now) {
    if (!before.resetsAt)
        return false;
    if (!reading.resetsAt)
        return now >= *before.resetsAt;
    return *reading.resetsAt > *before.resetsAt + samePeriodTolerance(reading.minutes);
}

bool sameWindow(const RememberedWindow& remembered, const std::string& source,
                const WindowReading& reading) {
    return remembered.source == source && remembered.bucket == reading.bucket &&
           remembered.window == reading.window;
}

constexpr double kStillRunning = std::numeric_limits<double>::infinity();

// When the remembered window's period ended; kStillRunning while it runs (or has no known end).
double endedAt(const RememberedWindow& entry, double now) {
    return entry.resetsAt && *entry.resetsAt <= now ? *entry.resetsAt : kStillRunning;
}

// Forgets the remembered window whose period ended earliest. A window still in its period is
// never forgotten to make room, since it would be announced again: false when all still run.
bool forgetEarliestEnded(Remembered& memory, double now) {
    const auto earliest = std::min_element(
        memory.windows.begin(), memory.windows.end(),
        [now](const auto& a, const auto& b) { return endedAt(a, now) < endedAt(b, now); });
    if (earliest == memory.windows.end() || endedAt(*earliest, now) == kStillRunning)
        return false;
    memory.windows.erase(earliest);
    return true;
}

// A place for one more window: free, or made by forgetting a period that is over.
bool makeRoom(Remembered& memory, double now) {
    return memory.windows.size() < kMaxRememberedWindows || forgetEarliestEnded(memory, now);
}

// Judges one fresh window; `announce` is null while nothing may be announced.
void judge(Remembered& memory, const std::string& source, const WindowReading& reading,
           const std::vector<int>& thresholds, double now, std::vector<Event>* announce) {
    // Figures of a period that is already over say nothing about the coming one.
    if (reading.resetsAt && !(*reading.resetsAt > now))
        return;
    const int lowest = thresholds.front();
    auto found = std::find_if(memory.windows.begin(), memory.windows.end(), [&](const auto& entry) {
        return sameWindow(entry, source, reading);
    });
    std::vector<int> reached;
    bool continues = false;
    if (found != memory.windows.end()) {
        continues = samePeriod(*found, reading, lowest, now);
        if (continues)
            reached = found->reached;
        else if (announce && reading.used < lowest && afterReset(*found, reading, now))
            announce->push_back(windowEvent(Kind::reset, source, reading));
    }
    // A threshold below one already reached (one the user added since) tells nothing new.
    const int highestBefore = reached.empty() ? 0 : reached.back();
    int highestNew = 0;
    for (const int threshold : thresholds)
        if (reading.used >= threshold &&
            std::find(reached.begin(), reached.end(), threshold) == reached.end()) {
            reached.push_back(threshold);
            highestNew = threshold;
        }
    std::sort(reached.begin(), reached.end());

    // Only windows that reached a threshold are remembered: nothing else is ever compared.
    if (reached.empty()) {
        if (found != memory.windows.end())
            memory.windows.erase(found);
        return;
    }
    if (found != memory.windows.end()) {
        if (reading.resetsAt || !continues)
            found->resetsAt = reading.resetsAt;
        found->reached = std::move(reached);
    } else if (makeRoom(memory, now)) {
        memory.windows.push_back(
            RememberedWindow{source, reading.bucket, reading.window, reading.resetsAt, reached});
    } else {
        // What cannot be remembered is not announced: it would be announced at every refresh.
        return;
    }
    if (highestNew > highestBefore && announce)
        announce->push_back(windowEvent(Kind::runningLow, source, reading, highestNew));
}

// A window without a reset moment that a fresh reading of its source no longer holds will
// never be judged again.
void forgetVanished(Remembered& memory, const SourceReading& reading) {
    std::erase_if(memory.windows, [&](const RememberedWindow& entry) {
        return entry.source == reading.source && !entry.resetsAt &&
               std::none_of(
                   reading.windows.begin(), reading.windows.end(),
                   [&](const auto& window) { return sameWindow(entry, reading.source, window); });
    });
}

void forgetOld(Remembered& memory, double now) {
    std::erase_if(memory.windows, [now](const RememberedWindow& entry) {
        return entry.resetsAt && *entry.resetsAt + kForgetAfterSeconds < now;
    });
    while (memory.windows.size() > kMaxRememberedWindows && forgetEarliestEnded(memory, now)) {
    }
}

std::vector<int> usable(std::vector<int> thresholds) {
    std::erase_if(thresholds, [](int threshold) { return threshold < 1 || threshold > 100; });
    if (thresholds.empty())
        return kDefaultThresholds;
    std::sort(thresholds.begin(), thresholds.end());
    thresholds.erase(std::unique(thresholds.begin(), thresholds.end()), thresholds.end());
    return thresholds;
}

}  // namespace

Decision decide(const Remembered& remembered, const SourceReading& reading,
                const Settings& settings, double now) {
    Decision decision{{}, remembered};
    Remembered& memory = decision.remembered;
    std::vector<Event>* announce = settings.enabled ? &decision.announce : nullptr;

    if (reading.failure && reading.signInNeeded) {
        if (memory.signIn.insert(reading.source).second && announce) {
            Event event;
            event.kind = Kind::signIn;
            event.source = reading.source;
            event.failure = *reading.failure;
            event.recoveryCommand = reading.recoveryCommand.value_or("");
            announce->push_back(std::move(event));
        }
    } else if (reading.fresh && !reading.failure) {
        memory.signIn.erase(reading.source);
        const bool first = memory.sources.insert(reading.source).second;
        const std::vector<int> thresholds = usable(settings.thresholds);
        for (const auto& window : reading.windows)
            judge(memory, reading.source, window, thresholds, now, first ? nullptr : announce);
        forgetVanished(memory, reading);
    }
    forgetOld(memory, now);
    return decision;
}

std::optional<std::vector<int>> parseThresholds(std::string_view text) {
    std::string spaced(text);
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    std::vector<int> thresholds;
    for (const std::string_view word : words(spaced)) {
        int value = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (error != std::errc() || end != word.data() + word.size() || value < 1 || value > 100)
            return std::nullopt;
        thresholds.push_back(value);
    }
    if (thresholds.empty())
        return std::nullopt;
    return usable(std::move(thresholds));
}

}  // namespace omrivi::QuotaEvents
