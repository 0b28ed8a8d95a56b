/*
 * Turns time stamp text into seconds since 1970 as a double, with none for any text it does not
 * accept. parseInternetDateTime checks the fixed layout with fits, reads the optional fraction
 * itself and hands only the whole-second part and the zone to date::parse through parseWhole, then
 * adds the fraction back. parseHttpDate tells the three HTTP forms apart by the day name and the
 * separator after it. The obsolete form first has its two-digit year widened to four digits.
 */
#include "sources/internet_time.hpp"

#include <date/date.h>

#include <array>
#include <charconv>
#include <chrono>
#include <sstream>
#include <string>

namespace omrivi {
namespace {

// Parses the whole text with the format, in the "C" locale; none when anything is left over.
template <typename... Extra>
std::optional<double> parseWhole(const std::string& text, const char* format, Extra&... extra) {
    // The classic locale keeps %b reading English month names such as "Oct", whatever the user's
    // locale is.
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    date::sys_seconds instant{};
    in >> date::parse(format, instant, extra...);
    // Trailing text fails the parse, so "Wed, 21 Oct 2026 07:28:00 GMT x" gives none.
    if (in.fail() || in.peek() != std::char_traits<char>::eof())
        return std::nullopt;
    return static_cast<double>(instant.time_since_epoch().count());
}

// Whether `text` has the layout of `pattern`: 'd' is a digit, 'w' a letter, '#' a sign,
// anything else itself.
bool fits(std::string_view text, std::string_view pattern) {
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // OR-ing 0x20 folds ASCII upper case to lower, so 'O' (0x4F) passes as 'o' (0x6F).
        // Characters such as '@' become 0x60, just below 'a', and stay rejected.
        const bool ok = pattern[i] == 'd'   ? c >= '0' && c <= '9'
                        : pattern[i] == 'w' ? (c | 0x20) >= 'a' && (c | 0x20) <= 'z'
                        : pattern[i] == '#' ? c == '+' || c == '-'
                                            : c == pattern[i];
        if (!ok)
            return false;
    }
    return true;
}

// The fraction of a second after the point, whatever the locale says a decimal point is.
std::optional<double> fractionOfSecond(std::string_view digits) {
    // Prefixing "0." turns "008333" into 0.008333. from_chars ignores the locale, so a
    // comma-decimal locale cannot change the result.
    const std::string number = "0." + std::string(digits);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

constexpr std::array<std::string_view, 7> kShortDays{"Mon", "Tue", "Wed", "Thu",
                                                     "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> kLongDays{"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                    "Friday", "Saturday", "Sunday"};

// The text after a day name of `names` and `separator`; none when it does not start so.
std::optional<std::string_view> afterDayName(std::string_view text,
                                             const std::array<std::string_view, 7>& names,
                                             std::string_view separator) {
    // "Wednesday, " never matches the short name "Wed" with ", ", because "n" follows it. This
    // lets the short and long tables be tried one after the other.
    for (const auto name : names) {
        if (text.starts_with(name) && text.substr(name.size()).starts_with(separator))
            return text.substr(name.size() + separator.size());
    }
    return std::nullopt;
}

std::optional<double> inZone(const std::optional<double>& instant, const std::string& zone) {
    // %Z only reads the abbreviation into `zone` and does not shift the instant. Any name but GMT
    // or UTC is therefore refused instead of being read as UTC.
    if (!instant || (zone != "GMT" && zone != "UTC"))
        return std::nullopt;
    return instant;
}

// "21-Oct-26 07:28:00 GMT": the two-digit year is put in the century that brings it nearest to
// `now` without going more than 50 years past it.
std::optional<double> rfc850Date(std::string_view rest, double now) {
    if (rest.size() < 9 || !fits(rest.substr(0, 9), "dd-www-dd"))
        return std::nullopt;
    // Characters 7 and 8 are the year digits of "dd-www-dd".
    const int twoDigits = (rest[7] - '0') * 10 + (rest[8] - '0');
    const auto today = date::year_month_day(date::floor<date::days>(
        date::sys_seconds(std::chrono::seconds(static_cast<std::int64_t>(now)))));
    const int thisYear = static_cast<int>(today.year());
    // With now in 2026: "26" gives 2026, and "76" gives 2076, which is not over 2076 and stays.
    // "80" gives 2080, which is over 2076 and becomes 1980.
    int year = thisYear - thisYear % 100 + twoDigits;
    if (year > thisYear + 50)
        year -= 100;
    std::string zone;
    // Rebuilt as "21-Oct-2026 07:28:00 GMT", so the four-digit %Y can read it.
    const std::string full =
        std::string(rest.substr(0, 7)) + std::to_string(year) + std::string(rest.substr(9));
    return inZone(parseWhole(full, "%d-%b-%Y %H:%M:%S %Z", zone), zone);
}

double systemNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::optional<double> parseInternetDateTime(std::string_view text, FractionalSeconds fraction) {
    constexpr std::size_t kSecondsEnd = 19;  // "YYYY-MM-DDTHH:MM:SS"
    // The text must be longer than 19 characters, so a zone follows the seconds.
    if (text.size() <= kSecondsEnd || !fits(text.substr(0, kSecondsEnd), "dddd-dd-ddTdd:dd:dd"))
        return std::nullopt;
    std::string_view rest = text.substr(kSecondsEnd);
    double seconds = 0;
    if (rest.front() == '.') {
        if (fraction == FractionalSeconds::refused)
            return std::nullopt;
        // `digits` is the index of the first non-digit after the point. For ".008333+00:00" it is
        // 7. An index of 1 means no digits follow the point, and npos means no zone follows them.
        const std::size_t digits = rest.find_first_not_of("0123456789", 1);
        if (digits == 1 || digits == std::string_view::npos)
            return std::nullopt;
        const auto value = fractionOfSecond(rest.substr(1, digits - 1));
        if (!value)
            return std::nullopt;
        seconds = *value;
        rest.remove_prefix(digits);
    }
    if (rest != "Z" && !fits(rest, "#dd:dd"))
        return std::nullopt;
    // Mapping "Z" to "+00:00" lets one %Ez format read both zone forms. %Ez applies the offset, so
    // "23:00:00+02:00" comes out as 21:00 UTC.
    const std::string zone = rest == "Z" ? "+00:00" : std::string(rest);
    const auto whole =
        parseWhole(std::string(text.substr(0, kSecondsEnd)) + zone, "%Y-%m-%dT%H:%M:%S%Ez");
    if (!whole)
        return std::nullopt;
    // The fraction was kept out of date::parse and is added back here, e.g. whole + 0.008333.
    return *whole + seconds;
}

std::optional<double> parseHttpDate(std::string_view text, std::optional<double> now) {
    std::string zone;
    if (const auto rest = afterDayName(text, kShortDays, ", "))
        return inZone(parseWhole(std::string(*rest), "%d %b %Y %H:%M:%S %Z", zone), zone);
    // The system clock is read only for this form, and only when no `now` is given.
    if (const auto rest = afterDayName(text, kLongDays, ", "))
        return rfc850Date(*rest, now ? *now : systemNow());
    // The asctime form carries no zone, so its fields are taken as UTC.
    if (const auto rest = afterDayName(text, kShortDays, " "))
        return parseWhole(std::string(*rest), "%b %d %H:%M:%S %Y");
    return std::nullopt;
}

}  // namespace omrivi
