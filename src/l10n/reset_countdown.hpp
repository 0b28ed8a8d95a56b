#pragma once

// The Hungarian texts for the time left until a quota window resets: a long form for
// sentences and tooltips and a compact form for narrow rows. L10n::text translates both.

#include <string>

#include "records/records.hpp"

namespace omrivi::ResetCountdown {

// Both instants are seconds since 1970. An interval too long to count in 64-bit minutes
// (including an infinite one) is shown as the longest countable one.
std::string text(double until, double now);
std::string compact(double until, double now);

std::string text(TimePoint until, TimePoint now);
std::string compact(TimePoint until, TimePoint now);

}  // namespace omrivi::ResetCountdown
