#pragma once

// The line that tells how a usage window is being spent against even spending over its
// length, in Hungarian, and its English form. The command line shows these lines too, so that
// their translation needs no pattern engine: it lives here, beside the exact catalog.
//
//   "Ütemen belül"
//   "12 ponttal az ütem előtt"
//   "12 ponttal az ütem előtt: kb. 2 óra 10 perc múlva elfogy, 1 órával a visszaállás előtt"
//   "Elfogyott, visszaállás 1 óra 20 perc múlva"

#include <optional>
#include <string>
#include <string_view>

#include "l10n/language.hpp"

namespace omrivi::PaceText {

// Not ahead of even spending by a whole point (a catalog text).
inline constexpr const char* kWithinPace = "Ütemen belül";

// The line of a window `points` ahead of even spending (negative: behind) whose reset comes
// in `resetIn` seconds. `runsOutIn` is when the window is used up at the rate so far, in
// seconds from now: none when that is not before the reset or cannot be told yet, zero once
// the window is used up.
std::string line(double points, std::optional<double> runsOutIn, double resetIn);

// The English form of a line that line() makes, other than the catalog's kWithinPace; none
// for any other text.
std::optional<std::string> english(std::string_view hungarian);

// A line of line() in `language`, through the exact catalog and english() alone.
std::string inLanguage(std::string_view hungarian, AppLanguage language);

}  // namespace omrivi::PaceText
