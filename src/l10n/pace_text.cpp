#include "l10n/pace_text.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "l10n/catalog.hpp"
#include "l10n/reset_countdown.hpp"
#include "records/text.hpp"

namespace omrivi::PaceText {
namespace {

constexpr std::string_view kLessThanAMinute = "kevesebb mint 1 perc";

// The forms of the line: literal parts around "{}" fields, Hungarian and English in step.
constexpr std::string_view kAhead = "{} ponttal az ütem előtt";
constexpr std::string_view kAheadRunningOut =
    "{} ponttal az ütem előtt: kb. {} múlva elfogy, {} a visszaállás előtt";
constexpr std::string_view kUsedUp = "Elfogyott, visszaállás {} múlva";

// One unit of a duration: its nominative and instrumental Hungarian words, its English
// abbreviation.
struct Unit {
    std::string_view nominative;
    std::string_view instrumental;
    std::string_view english;
};

constexpr Unit kUnits[] = {
    {"nap", "nappal", "d"},
    {"óra", "órával", "h"},
    {"perc", "perccel", "min"},
};

// "2 óra 10 perc", "3 nap 4 óra", "kevesebb mint 1 perc", as the compact countdown says it.
std::string duration(double seconds) {
    if (!(seconds >= 60))
        return std::string(kLessThanAMinute);
    return ResetCountdown::compact(seconds, 0.0);
}

// The same with its last word in the instrumental case: "2 óra 10 perccel", "1 órával".
std::string durationWith(double seconds) {
    std::string text = duration(seconds);
    for (const Unit& unit : kUnits)
        if (std::string_view(text).ends_with(unit.nominative)) {
            text.resize(text.size() - unit.nominative.size());
            text += unit.instrumental;
            break;
        }
    return text;
}

enum class Case { nominative, instrumental };

// "2 óra 10 perc" -> "2 h 10 min"; in the instrumental case only the last unit differs ("2 óra
// 10 perccel"). None for anything else.
std::optional<std::string> englishDuration(std::string_view text, Case wanted) {
    const bool instrumental = wanted == Case::instrumental;
    if (text == (instrumental ? "kevesebb mint 1 perccel" : kLessThanAMinute))
        return "less than 1 min";
    const auto list = words(text);
    if (list.empty() || list.size() % 2 != 0)
        return std::nullopt;
    std::string result;
    for (std::size_t index = 0; index < list.size(); index += 2) {
        const std::string_view number = list[index];
        if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        const bool last = index + 2 == list.size();
        const auto unit = std::find_if(std::begin(kUnits), std::end(kUnits), [&](const Unit& u) {
            return list[index + 1] == (last && instrumental ? u.instrumental : u.nominative);
        });
        if (unit == std::end(kUnits))
            return std::nullopt;
        appendJoined(result, number);
        appendJoined(result, unit->english);
    }
    return result;
}

// The texts in the "{}" fields of `form` when `text` has that form; none otherwise. A field
// holds at least one character and ends where the literal after it first occurs.
std::optional<std::vector<std::string_view>> fields(std::string_view form, std::string_view text) {
    std::vector<std::string_view> literals;
    for (std::size_t at; (at = form.find("{}")) != std::string_view::npos;) {
        literals.push_back(form.substr(0, at));
        form.remove_prefix(at + 2);
    }
    literals.push_back(form);
    if (!text.starts_with(literals.front()))
        return std::nullopt;
    text.remove_prefix(literals.front().size());
    std::vector<std::string_view> found;
    for (std::size_t index = 1; index < literals.size(); ++index) {
        const std::string_view literal = literals[index];
        std::size_t end;
        if (index + 1 == literals.size()) {
            if (!text.ends_with(literal))
                return std::nullopt;
            end = text.size() - literal.size();
        } else {
            end = text.find(literal, 1);
            if (literal.empty() || end == std::string_view::npos)
                return std::nullopt;
        }
        if (end == 0 || end == std::string_view::npos || end > text.size())
            return std::nullopt;
        found.push_back(text.substr(0, end));
        text.remove_prefix(end + literal.size());
    }
    return found;
}

// A whole number of points, without sign or leading zero.
std::optional<std::string> points(std::string_view number) {
    if (number.empty() || number.front() == '0' || number.size() > 9 ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::string(number) + (number == "1" ? " point" : " points");
}

std::string filled(std::string_view form, const std::vector<std::string>& values) {
    std::string text;
    std::size_t next = 0;
    for (std::size_t at; (at = form.find("{}")) != std::string_view::npos;) {
        text += form.substr(0, at);
        text += values.at(next++);
        form.remove_prefix(at + 2);
    }
    text += form;
    return text;
}

}  // namespace

std::string line(double ahead, std::optional<double> runsOutIn, double resetIn) {
    if (runsOutIn && *runsOutIn <= 0)
        return filled(kUsedUp, {duration(resetIn)});
    const double rounded = std::round(ahead);
    if (!(rounded >= 1))
        return kWithinPace;
    // Beyond any real window; keeps the conversion defined.
    const std::string count = std::to_string(static_cast<long long>(std::min(rounded, 1e9 - 1)));
    if (!runsOutIn)
        return filled(kAhead, {count});
    return filled(kAheadRunningOut,
                  {count, duration(*runsOutIn), durationWith(resetIn - *runsOutIn)});
}

std::optional<std::string> english(std::string_view hungarian) {
    if (const auto found = fields(kAheadRunningOut, hungarian)) {
        const auto count = points((*found)[0]);
        const auto runsOut = englishDuration((*found)[1], Case::nominative);
        const auto before = englishDuration((*found)[2], Case::instrumental);
        if (count && runsOut && before)
            return "Ahead of pace by " + *count + ": runs out in about " + *runsOut + ", " +
                   *before + " before the reset";
    }
    if (const auto found = fields(kAhead, hungarian))
        if (const auto count = points((*found)[0]))
            return "Ahead of pace by " + *count;
    if (const auto found = fields(kUsedUp, hungarian))
        if (const auto left = englishDuration((*found)[0], Case::nominative))
            return "Used up, resets in " + *left;
    return std::nullopt;
}

std::string inLanguage(std::string_view hungarian, AppLanguage language) {
    if (language == AppLanguage::english)
        if (auto translated = english(hungarian))
            return *std::move(translated);
    return L10n::fixedText(hungarian, language);
}

}  // namespace omrivi::PaceText
