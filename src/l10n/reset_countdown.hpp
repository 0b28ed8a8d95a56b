#pragma once

// The Hungarian texts for the time left until a quota window resets: a long form for
// sentences and tooltips and a compact form for narrow rows. L10n::text translates both.

#include <string>

#include "l10n/language.hpp"
#include "records/records.hpp"

namespace omrivi::ResetCountdown {

// Both instants are seconds since 1970. An interval too long to count in 64-bit minutes
// (including an infinite one) is shown as the longest countable one.
std::string text(double until, double now);
std::string compact(double until, double now);

// The briefest form, for status bars, already in `language` (its one-letter units are no
// catalog texts): "2ó 15p" or "2h 15m", "1n 15ó" or "1d 15h", "<1p" or "<1m", and the
// catalog's "Frissítésre vár" once the reset has come. Like the compact form, days drop the
// minutes.
std::string brief(double until, double now, AppLanguage language);

std::string text(TimePoint until, TimePoint now);
std::string compact(TimePoint until, TimePoint now);

}  // namespace omrivi::ResetCountdown
