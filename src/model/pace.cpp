#include "model/pace.hpp"

#include <algorithm>
#include <cmath>

#include "l10n/pace_text.hpp"
#include "model/saturating_time.hpp"

namespace omrivi {
namespace {

double secondsSince1970(TimePoint moment) {
    return std::chrono::duration<double>(moment.time_since_epoch()).count();
}

// The used percentage as the window shows it, unrounded: 0 to 100, and 0 for NaN.
double usedShare(const LimitWindow& window) {
    if (!(window.usedPercent >= 0))
        return 0;
    return std::min(window.usedPercent, 100.0);
}

}  // namespace

std::optional<Pace> pace(const LimitWindow& window, TimePoint now) {
    if (!window.windowDurationMins || *window.windowDurationMins <= 0 || !window.resetsAt ||
        !std::isfinite(*window.resetsAt))
        return std::nullopt;
    const double length = static_cast<double>(*window.windowDurationMins) * 60;
    const double left = *window.resetsAt - secondsSince1970(now);
    if (!(left > 0))
        return std::nullopt;
    const double gone = std::clamp(length - left, 0.0, length);
    const double used = usedShare(window);

    Pace result;
    result.elapsed = gone / length;
    result.expected = 100 * result.elapsed;
    result.ahead = used - result.expected;
    // A rate needs some time gone by, unless the window is used up already.
    if (result.ahead > 0 && (gone > 0 || used == 100)) {
        // At the rate so far, the rest lasts (100 - used) / (used / gone) seconds.
        const double toEmpty = (100 - used) * gone / used;
        if (toEmpty < left)
            result.runsOutAt = saturatingLater(now, std::chrono::duration<double>(toEmpty));
    }
    return result;
}

std::string paceLine(const Pace& pace, const LimitWindow& window, TimePoint now) {
    const double resetIn = window.resetsAt.value_or(0) - secondsSince1970(now);
    std::optional<double> runsOutIn;
    if (pace.runsOutAt)
        runsOutIn = std::chrono::duration<double>(*pace.runsOutAt - now).count();
    return PaceText::line(pace.ahead, runsOutIn, resetIn);
}

}  // namespace omrivi
