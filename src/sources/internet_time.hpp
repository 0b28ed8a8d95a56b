#pragma once

// Parsing of the time stamps that the sources send.

#include <optional>
#include <string_view>

namespace omrivi {

enum class FractionalSeconds { accepted, refused };

// An internet date-time ("2026-09-16T23:00:00.008333+00:00", "2026-10-21T18:00:00Z") in
// seconds since 1970; none when the text has another layout. Every field must have its full
// width, because the underlying parser alone would take "9:41" for "09:41".
std::optional<double> parseInternetDateTime(std::string_view text, FractionalSeconds fraction);

// An HTTP date in seconds since 1970, in any of its three forms: "Wed, 21 Oct 2026 07:28:00
// GMT", the obsolete "Wednesday, 21-Oct-26 07:28:00 GMT" and the asctime form "Wed Oct 21
// 07:28:00 2026". The day name is not checked against the date, which says the day anyway. A
// two-digit year more than 50 years after `now` (none: the system clock) is taken from the
// century before.
std::optional<double> parseHttpDate(std::string_view text, std::optional<double> now = {});

}  // namespace omrivi
