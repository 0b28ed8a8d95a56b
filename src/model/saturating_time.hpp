#pragma once

// Moving a point in time on without ever wrapping round.

#include <chrono>

#include "records/records.hpp"

namespace omrivi {

// `from` moved on by `seconds`; a move beyond the latest representable moment stops there,
// and a move that is not a positive number of seconds (including NaN) does not move.
inline TimePoint saturatingLater(TimePoint from, std::chrono::duration<double> seconds) {
    if (!(seconds.count() > 0))
        return from;
    const std::chrono::duration<double> room = TimePoint::max() - from;
    if (seconds >= room)
        return TimePoint::max();
    return from + std::chrono::duration_cast<TimePoint::duration>(seconds);
}

}  // namespace omrivi
