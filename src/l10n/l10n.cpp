#include "l10n/l10n.hpp"

#include <array>
#include <charconv>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "l10n/catalog.hpp"
#include "l10n/desktop_wording.hpp"
#include "l10n/pace_text.hpp"
#include "records/text.hpp"

namespace omrivi::L10n {
namespace {

// Every expression is anchored at both ends, so a match always covers the whole text.
struct PatternSource {
    const char* expression;
    const char* replacement;
};

constexpr std::array<PatternSource, 10> patternSources{{
    {R"(^(\d+) órás keret$)", "$1-hour quota"},
    {R"(^(\d+) perces keret$)", "$1-minute quota"},
    {R"(^(\d+) perc$)", "$1 min"},
    {R"(^Frissítés (\d+) percenként$)", "Refresh every $1 minutes"},
    {R"(^(\d+) százalék elhasználva$)", "$1 percent used"},
    {R"(^(.+) elhasználva$)", "$1 used"},
    {R"(^Verzió: (.+)$)", "Version: $1"},
    {R"(^Az automatikus indulás beállítása nem sikerült: (.*)$)",
     "Could not configure launch at login: $1"},
    {R"(^A Claude-bejelentkezés frissítése nem sikerült \(HTTP (\d+)\)\. Később újrapróbáljuk\.$)",
     "Could not refresh Claude login (HTTP $1). We will retry later."},
    {R"(^A Claude keretlekérdezés nem sikerült \(HTTP (\d+)\)\.$)",
     "The Claude quota request failed (HTTP $1)."},
}};

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};

struct Pattern {
    std::unique_ptr<pcre2_code, CodeDeleter> code;
    const char* replacement;
};

// PCRE2 rather than std::regex: the latter recurses once per character of a text and
// overflows the stack on texts of a few ten thousand characters. "$" matches only at the
// very end (not before a final line break), and "." stops at any line break.
Pattern compile(const PatternSource& source) {
    std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(
        pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANY);
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(
        reinterpret_cast<PCRE2_SPTR>(source.expression), PCRE2_ZERO_TERMINATED,
        PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_DOLLAR_ENDONLY, &error, &offset, context.get());
    if (!code)
        throw std::logic_error(std::string("invalid text pattern: ") + source.expression);
    // Without the JIT compiler (unsupported machines) the interpreter matches the same way.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return Pattern{std::unique_ptr<pcre2_code, CodeDeleter>(code), source.replacement};
}

struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// Room for the whole match and one group; one per thread, since matching writes to it.
pcre2_match_data* matchData() {
    thread_local const std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create(2, nullptr));
    return data.get();
}

// `text` with every match of `pattern` replaced; nothing when it does not match (or the
// engine gives up, which leaves the text untranslated).
std::optional<std::string> substitute(const Pattern& pattern, std::string_view text) {
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    pcre2_match_data* data = matchData();
    if (!data || pcre2_match(pattern.code.get(), subject, text.size(), 0, 0, data, nullptr) <= 0)
        return std::nullopt;
    std::string output(text.size() + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        PCRE2_SIZE length = output.size();
        // The first match is taken from `data`, so only the replacing runs again.
        const int count = pcre2_substitute(
            pattern.code.get(), subject, text.size(), 0,
            PCRE2_SUBSTITUTE_MATCHED | PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH,
            data, nullptr, reinterpret_cast<PCRE2_SPTR>(pattern.replacement), PCRE2_ZERO_TERMINATED,
            reinterpret_cast<PCRE2_UCHAR*>(output.data()), &length);
        if (count == PCRE2_ERROR_NOMEMORY) {
            output.resize(length);  // the length needed, with room for the terminating zero
            continue;
        }
        if (count <= 0)
            return std::nullopt;
        output.resize(length);
        return output;
    }
    return std::nullopt;
}

const std::vector<Pattern>& patterns() {
    static const std::vector<Pattern> compiled = [] {
        std::vector<Pattern> list;
        for (const auto& source : patternSources)
            list.push_back(compile(source));
        return list;
    }();
    return compiled;
}

std::optional<std::string_view> englishUnit(std::string_view unit, std::string_view number) {
    const bool one = number == "1";
    if (unit == "nap")
        return one ? "day" : "days";
    if (unit == "óra")
        return one ? "hour" : "hours";
    if (unit == "perc")
        return one ? "minute" : "minutes";
    return std::nullopt;
}

// A number word followed by a unit, with the unit in English.
std::string durationPair(std::string_view number, std::string_view englishUnit) {
    std::string pair(number);
    pair += ' ';
    pair += englishUnit;
    return pair;
}

// "Visszaállásig: " followed by number and unit pairs; pairs with another second word are
// left out, and so is an odd last word.
std::optional<std::string> countdown(std::string_view text) {
    constexpr std::string_view prefix = "Visszaállásig: ";
    if (!text.starts_with(prefix))
        return std::nullopt;
    const auto list = words(text.substr(prefix.size()));
    std::string pairs;
    for (std::size_t i = 0; i + 1 < list.size(); i += 2)
        if (const auto unit = englishUnit(list[i + 1], list[i]))
            appendJoined(pairs, durationPair(list[i], *unit));
    if (pairs.empty())
        return std::nullopt;
    return "Resets in: " + pairs;
}

std::optional<std::string> pattern(std::string_view text) {
    for (const auto& entry : patterns())
        if (auto replaced = substitute(entry, text))
            return replaced;
    return std::nullopt;
}

// An optional sign and decimal digits that fit a 64-bit integer.
bool isInteger(std::string_view word) {
    if (word.starts_with('+') && !word.starts_with("+-"))
        word.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size();
}

// A text made only of number and unit pairs, such as "6 nap 23 óra".
std::optional<std::string> duration(std::string_view text) {
    const auto list = words(text);
    if (list.empty() || list.size() % 2 != 0)
        return std::nullopt;
    std::string pairs;
    for (std::size_t i = 0; i < list.size(); i += 2) {
        const auto unit = englishUnit(list[i + 1], list[i]);
        if (!unit || !isInteger(list[i]))
            return std::nullopt;
        appendJoined(pairs, durationPair(list[i], *unit));
    }
    return pairs;
}

}  // namespace

std::string text(std::string_view hungarian, AppLanguage language) {
    if (const auto wording = desktopWording(hungarian))
        return std::string(language == AppLanguage::hungarian ? wording->hungarian
                                                              : wording->english);
    if (language == AppLanguage::hungarian)
        return std::string(hungarian);
    if (const auto found = catalogEnglish(hungarian))
        return std::string(*found);
    if (auto translated = countdown(hungarian))
        return *std::move(translated);
    if (auto translated = PaceText::english(hungarian))
        return *std::move(translated);
    if (auto translated = pattern(hungarian))
        return *std::move(translated);
    if (auto translated = duration(hungarian))
        return *std::move(translated);
    return std::string(hungarian);
}

std::string text(std::string_view hungarian) {
    return text(hungarian, Language::saved());
}

}  // namespace omrivi::L10n
