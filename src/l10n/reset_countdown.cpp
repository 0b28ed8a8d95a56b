/*
 * Turns the seconds between a reset instant and now into countdown texts: a long Hungarian
 * sentence, a compact Hungarian phrase, and a brief form with one-letter units in either language.
 * Every form first checks reached() and then splits the interval into whole days, hours and
 * minutes through parts(). All three forms therefore agree on rounding down and on the
 * under-a-minute case. The TimePoint overloads only convert both instants to double seconds and
 * reuse the same path.
 */
#include "l10n/reset_countdown.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "l10n/catalog.hpp"
#include "records/text.hpp"

namespace omrivi::ResetCountdown {
namespace {

// The time left split into whole days, hours and minutes.
struct Parts {
    std::int64_t totalMinutes;
    std::int64_t days;
    std::int64_t hours;
    std::int64_t minutes;
};

// Nothing when less than a minute is left (or none at all).
std::optional<Parts> parts(double seconds) {
    // Negated so that a NaN interval also gives nothing, along with anything under 60 seconds.
    if (!(seconds >= 60))
        return std::nullopt;
    // Converting a double at or beyond 2^63 to an integer is undefined, so an interval too
    // long to count (or an infinite one) counts as the longest one.
    constexpr double limit = 9223372036854775808.0;  // 2^63
    const double wholeMinutes = std::trunc(seconds / 60);
    const std::int64_t total = wholeMinutes >= limit ? std::numeric_limits<std::int64_t>::max()
                                                     : static_cast<std::int64_t>(wholeMinutes);
    // Example: 1 day 2 hours 5 minutes is 1565 minutes; 1565 / 1440 gives 1 day, 1565 % 1440 = 125
    // gives 2 hours, and 1565 % 60 gives 5 minutes.
    const std::int64_t withinDay = total % 1440;
    return Parts{total, total / 1440, withinDay / 60, total % 60};
}

bool reached(double seconds) {
    // Zero, negative and NaN intervals all count as reached, because the comparison is negated.
    return !(seconds > 0);
}

std::string part(std::int64_t count, const char* unit) {
    return std::to_string(count) + ' ' + unit;
}

}  // namespace

std::string text(double until, double now) {
    const double seconds = until - now;
    if (reached(seconds))
        return "Visszaállási idő elérkezett · frissítésre vár";
    const auto split = parts(seconds);
    if (!split)
        return "Visszaállásig: kevesebb mint 1 perc";
    std::string joined;
    // At least one whole minute is left here, so at least one part is non-zero and joined is never
    // empty; zero parts are left out, so 1 day 0 hours 5 minutes reads "1 nap 5 perc".
    if (split->days > 0)
        appendJoined(joined, part(split->days, "nap"));
    if (split->hours > 0)
        appendJoined(joined, part(split->hours, "óra"));
    if (split->minutes > 0)
        appendJoined(joined, part(split->minutes, "perc"));
    return "Visszaállásig: " + joined;
}

std::string compact(double until, double now) {
    const double seconds = until - now;
    if (reached(seconds))
        return "Frissítésre vár";
    const auto split = parts(seconds);
    if (!split)
        return "kevesebb mint 1 perc";
    // Days drop the minutes: 1 day 2 hours 5 minutes becomes "1 nap 2 óra", and 1 day 0 hours 5
    // minutes becomes "1 nap".
    const bool hasHours = split->hours > 0;
    if (split->days > 0)
        return hasHours ? part(split->days, "nap") + ' ' + part(split->hours, "óra")
                        : part(split->days, "nap");
    if (!hasHours)
        return part(split->minutes, "perc");
    if (split->minutes == 0)
        return part(split->hours, "óra");
    return part(split->hours, "óra") + ' ' + part(split->minutes, "perc");
}

namespace {

// One-letter units for the brief form, by language.
struct BriefUnits {
    const char* day;
    const char* hour;
    const char* minute;
};

BriefUnits briefUnits(AppLanguage language) {
    // Any language other than English gets the Hungarian letters.
    if (language == AppLanguage::english)
        return {"d", "h", "m"};
    return {"n", "ó", "p"};
}

std::string briefPart(std::int64_t count, const char* unit) {
    return std::to_string(count) + unit;
}

}  // namespace

std::string brief(double until, double now, AppLanguage language) {
    const double seconds = until - now;
    if (reached(seconds))
        return L10n::fixedText("Frissítésre vár", language);
    const BriefUnits units = briefUnits(language);
    const auto split = parts(seconds);
    // Under a minute reads "<1p" or "<1m".
    if (!split)
        return std::string("<") + briefPart(1, units.minute);
    if (split->days > 0)
        return split->hours > 0
                   ? briefPart(split->days, units.day) + ' ' + briefPart(split->hours, units.hour)
                   : briefPart(split->days, units.day);
    if (split->hours == 0)
        return briefPart(split->minutes, units.minute);
    if (split->minutes == 0)
        return briefPart(split->hours, units.hour);
    return briefPart(split->hours, units.hour) + ' ' + briefPart(split->minutes, units.minute);
}

namespace {
double secondsSince1970(TimePoint instant) {
    return std::chrono::duration<double>(instant.time_since_epoch()).count();
}
}  // namespace

std::string text(TimePoint until, TimePoint now) {
    return text(secondsSince1970(until), secondsSince1970(now));
}

std::string compact(TimePoint until, TimePoint now) {
    return compact(secondsSince1970(until), secondsSince1970(now));
}

}  // namespace omrivi::ResetCountdown
