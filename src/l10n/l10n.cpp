#include "l10n/l10n.hpp"

#include <array>
#include <charconv>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "l10n/desktop_wording.hpp"
#include "records/text.hpp"

namespace omrivi::L10n {
namespace {

constexpr std::array<CatalogEntry, 71> kCatalog{{
    {"Időszak", "Period"},
    {"Heti keret", "Weekly quota"},
    {"Omrivi robot", "Omrivi robot"},
    {"Omrivi — keretfigyelő", "Omrivi — quota monitor"},
    {"Frissítés…", "Refreshing…"},
    {"Nincs friss adat", "No recent data"},
    {"Naprakész", "Up to date"},
    {"Nincs keretadat", "No quota data"},
    {"Menüsáv", "Menu bar"},
    {"Mindkettő", "Both"},
    {"Megjelenés", "Display"},
    {"Frissítési idő", "Refresh interval"},
    {"Nyelv", "Language"},
    {"Codex-keret", "Codex quota"},
    {"Gemini-keret", "Gemini quota"},
    {"Gemini-modellek", "Gemini models"},
    {"Claude- és GPT-modellek", "Claude and GPT models"},
    {"A Gemini-előfizetés kerete (Antigravity)", "Gemini subscription quota (Antigravity)"},
    {"Céges", "Company"},
    {"Saját", "Personal"},
    {"Céges fiók", "Company account"},
    {"Saját fiók", "Personal account"},
    {"Claude-fiók", "Claude account"},
    {"GPT, Codex-keret", "GPT, Codex quota"},
    {"A Codex-fiók kerete", "Codex account quota"},
    {"Induljon bejelentkezéskor", "Launch at login"},
    {"Bejelentkezési elemek megnyitása", "Open Login Items"},
    {"Claude: legfeljebb 5 percenként kérünk új adatot.",
     "Claude: new data is requested at most every 5 minutes."},
    {"A Claude legfeljebb 5 percenként frissíthető.",
     "Claude can refresh at most every 5 minutes."},
    {"Frissítés", "Refresh"},
    {"Kilépés", "Quit"},
    {"Frissítésre vár", "Waiting for refresh"},
    {"kevesebb mint 1 perc", "less than 1 minute"},
    {"Parancs másolása", "Copy command"},
    {"Ezt mutatja a menüsáv.", "Shown in the menu bar."},
    {"Kattints, hogy ezt mutassa a menüsáv.", "Click to show this in the menu bar."},
    {"Frissítés 1 percenként. A Claude legfeljebb 5 percenként frissíthető.",
     "Refresh every minute. Claude refreshes at most every 5 minutes."},
    {"Be", "On"},
    {"Ki", "Off"},
    {"Keret és beállítások", "Quota and settings"},
    {"Másolva", "Copied"},
    {"Másolás", "Copy"},
    {"Csak a parancs másolása", "Copy command only"},
    {"Nyisd meg a Terminál alkalmazást, másold be az alábbi parancsot, majd nyomj Entert. "
     "Kövesd a bejelentkezés lépéseit a böngészőben.",
     "Open Terminal, paste the command below, then press Enter. Follow the login steps in your "
     "browser."},
    {"Sikeres bejelentkezés után az Omrivi automatikusan újrapróbálja a lekérdezést. Ez több "
     "percet is igénybe vehet.",
     "After you log in, Omrivi automatically retries the request. This may take several "
     "minutes."},
    {"Engedélyezd az Omrivit a Rendszerbeállítások → Általános → Bejelentkezési elemek alatt.",
     "Enable Omrivi in System Settings → General → Login Items."},
    {"Visszaállási idő elérkezett · frissítésre vár", "Reset time reached · waiting for refresh"},
    {"Visszaállásig: kevesebb mint 1 perc", "Resets in: less than 1 minute"},
    {"A Codex CLI nem található. Telepítsd, majd jelentkezz be a codex login paranccsal.",
     "Codex CLI was not found. Install it, then sign in using codex login."},
    {"Az alkalmazás leáll.", "The application is shutting down."},
    {"Jelentkezz be a Codex CLI-be: codex login. Ezután frissíts újra.",
     "Sign in to Codex CLI using codex login, then refresh again."},
    {"A Codex nem tudta lekérni a keretet. Ellenőrizd a kapcsolatot és a Codex-bejelentkezést.",
     "Codex could not retrieve the quota. Check your connection and Codex login."},
    {"Túl nagy válasz érkezett a Codextől.", "The response from Codex was too large."},
    {"A Codex válaszának formátuma megváltozott; az Omrivi frissítése szükséges lehet.",
     "The Codex response format has changed; Omrivi may need an update."},
    {"Nem érkezett válasz időben. Ellenőrizd az internetkapcsolatot, majd frissíts újra.",
     "The request timed out. Check your internet connection, then refresh again."},
    {"Ehhez a fiókhoz nem érkezett százalékos Codex-keret.",
     "No percentage-based Codex quota was returned for this account."},
    {"Az Antigravity CLI nem található. Telepítsd, majd jelentkezz be az agy paranccsal.",
     "Antigravity CLI was not found. Install it, then sign in using agy."},
    {"Jelentkezz be az Antigravity CLI-be: indítsd el az agy parancsot, és lépj be a "
     "Google-fiókoddal.",
     "Sign in to Antigravity CLI: run agy and sign in with your Google account."},
    {"Túl nagy válasz érkezett az Antigravitytől.", "The response from Antigravity was too large."},
    {"Az Antigravity nem tudta lekérni a Gemini-keretet. Ellenőrizd a kapcsolatot és a "
     "bejelentkezést.",
     "Antigravity could not retrieve the Gemini quota. Check your connection and login."},
    {"Az Antigravity válaszának formátuma megváltozott; az Omrivi frissítése szükséges lehet.",
     "The Antigravity response format has changed; Omrivi may need an update."},
    {"Ehhez a fiókhoz nem érkezett százalékos Gemini-keret.",
     "No percentage-based Gemini quota was returned for this account."},
    {"A Claude nem adott vissza százalékos keretet ehhez a fiókhoz.",
     "Claude did not return a percentage-based quota for this account."},
    {"A Claude ritkább lekérdezést kér. Később automatikusan újrapróbáljuk.",
     "Claude requests less frequent queries. We will retry automatically later."},
    {"A Claude-bejelentkezés nem érhető el. Jelentkezz be újra. Ha a Kulcskarika hozzáférést "
     "kér, engedélyezd.",
     "Claude login is unavailable. Sign in again. Allow Keychain access if prompted."},
    {"A Claude-bejelentkezést nem sikerült megújítani. Jelentkezz be újra az alábbi lépésekkel.",
     "Claude login could not be renewed. Sign in again using the steps below."},
    {"A Claude-bejelentkezést nem sikerült menteni a Kulcskarikába. Jelentkezz be újra, és "
     "engedélyezd a Kulcskarika hozzáférését, ha kéri.",
     "Claude login could not be saved to Keychain. Sign in again and allow Keychain access if "
     "prompted."},
    {"A Claude lekérdezése túllépte az időkorlátot.", "The Claude request timed out."},
    {"A Claude nem érhető el. Ellenőrizd az internetkapcsolatot.",
     "Claude is unavailable. Check your internet connection."},
    {"A Claude elutasította a keret lekérdezését. Jelentkezz be újra az alábbi lépésekkel.",
     "Claude rejected the quota request. Sign in again using the steps below."},
    {"A Claude válaszának formátuma megváltozott; az Omrivi frissítése szükséges lehet.",
     "The Claude response format has changed; Omrivi may need an update."},
}};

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

// Keys and values view the literals of `kCatalog`.
using Catalog = std::unordered_map<std::string_view, std::string_view>;

// Built once on first use (static initialisation is thread-safe) and read-only afterwards.
const Catalog& catalog() {
    static const Catalog entries = [] {
        Catalog map;
        for (const auto& entry : kCatalog)
            map.emplace(entry.hungarian, entry.english);
        return map;
    }();
    return entries;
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
    if (const auto found = catalog().find(hungarian); found != catalog().end())
        return std::string(found->second);
    if (auto translated = countdown(hungarian))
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

std::span<const CatalogEntry> catalogEntries() {
    return kCatalog;
}

}  // namespace omrivi::L10n
