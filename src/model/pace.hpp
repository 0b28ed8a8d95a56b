#pragma once

// Whether a usage window lasts until its reset: how its use so far compares with spending it
// evenly over its length, and when the rate so far would use it up.

#include <optional>
#include <string>

#include "records/records.hpp"

namespace omrivi {

struct Pace {
    double elapsed = 0;   // the share of the window gone by, 0 to 1
    double expected = 0;  // the used percentage that even spending gives by now, 0 to 100
    double ahead = 0;     // used minus expected, in points: above 0 when spending faster
    // When spending faster: the moment the window is used up at the rate so far (now, once it
    // is used up), only when that comes before the reset. None at the very start of a window,
    // whose rate cannot be told yet.
    std::optional<TimePoint> runsOutAt;

    bool operator==(const Pace&) const = default;
};

// The pace of `window` at `now`. None for a window without a length or a reset moment, and
// once its reset has come. A reset further away than the window's length (a clock behind the
// source's) counts as a window that has only begun.
std::optional<Pace> pace(const LimitWindow& window, TimePoint now);

// Its line for a tooltip, in Hungarian (PaceText), for `window` at `now`.
std::string paceLine(const Pace& pace, const LimitWindow& window, TimePoint now);

}  // namespace omrivi
