/*
 * Checks the translation layer from the outside. Every catalog entry is written out in three
 * tables and compared with what L10n::text, L10n::fixedText and L10n::catalogEntries return. A
 * fourth table holds the words a Linux desktop shows for the keys that name a macOS facility. The
 * rule tests feed built texts, such as durations, countdowns and percentages, through the English
 * lookup; a Hungarian lookup is expected to return its input, and anything unrecognised comes back
 * unchanged. The last tests race the first lookup from several threads and pass million-character
 * texts through the rules.
 */
#include "l10n/l10n.hpp"

#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "l10n/catalog.hpp"
#include "l10n/desktop_wording.hpp"

namespace omrivi {
namespace {

// A Hungarian key and its expected English text. The same shape serves the catalog tables and the
// rule cases, where the first member is the input.
struct Translation {
    const char* hungarian;
    const char* english;
};

// Every catalog entry, written out here so that a changed or lost entry fails.
const Translation catalog[] = {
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
    {"Értesítések", "Notifications"},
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
    {"A Codex válaszának formátuma megváltozott; az Omrivi frissítése szükséges lehet.",
     "The Codex response format has changed; Omrivi may need an update."},
    // The desktop notifications.
    {"Bejelentkezés szükséges", "Sign-in needed"},
    {"A keret visszaállt", "Quota reset"},
};

// The catalog entries of the status-bar line of the command line.
const Translation statusLineCatalog[] = {
    {"Az Omrivi nem fut. Indítsd el az omrivi vagy az omrivi --headless paranccsal.",
     "Omrivi is not running. Start it with omrivi or omrivi --headless."},
    {"Az Omrivi állapotfájlja nem olvasható.", "Omrivi's status file cannot be read."},
    {"Az Omrivi állapotfájlja sérült.", "Omrivi's status file is corrupt."},
    {"Az Omrivi állapotfájlja ismeretlen változatú.",
     "Omrivi's status file has an unknown version."},
    {"Nincs ilyen forrás.", "No such source."},
    {"Parancs", "Command"},
};

// The catalog entries of the pace lines and the usage history.
const Translation historyCatalog[] = {
    {"Ütemen belül", "Within pace"},
    {"Előzmények", "History"},
    {"Nincs még előzmény", "No history yet"},
    {"Az előzmények nem olvashatók.", "The history cannot be read."},
};

// What a Linux desktop displays for the texts that name a macOS facility: the catalog keys
// stay as they are; only the displayed words change, in both languages.
const struct {
    // The Hungarian key as the code passes it in. The hungarian and english members are what the
    // lookup is expected to display for that key, so even a Hungarian request is expected to
    // return something other than its key.
    const char* key;
    const char* hungarian;
    const char* english;
} linuxWording[] = {
    {"Menüsáv", "Rendszertálca", "System tray"},
    {"Dock", "Tálca", "Taskbar"},
    {"Bejelentkezési elemek megnyitása", "Automatikus indítás mappájának megnyitása",
     "Open the autostart folder"},
    {"Ezt mutatja a menüsáv.", "Ezt mutatja a rendszertálca.", "Shown in the system tray."},
    {"Kattints, hogy ezt mutassa a menüsáv.", "Kattints, hogy ezt mutassa a rendszertálca.",
     "Click to show this in the system tray."},
    {"Nyisd meg a Terminál alkalmazást, másold be az alábbi parancsot, majd nyomj Entert. "
     "Kövesd a bejelentkezés lépéseit a böngészőben.",
     "Nyiss egy terminált, másold be az alábbi parancsot, majd nyomj Entert. Kövesd a "
     "bejelentkezés lépéseit a böngészőben.",
     "Open a terminal, paste the command below, then press Enter. Follow the login steps in "
     "your browser."},
    {"Engedélyezd az Omrivit a Rendszerbeállítások → Általános → Bejelentkezési elemek alatt.",
     "Engedélyezd az Omrivit az asztali környezet automatikus indítási beállításaiban.",
     "Enable Omrivi in your desktop's autostart settings."},
    {"A Claude-bejelentkezés nem érhető el. Jelentkezz be újra. Ha a Kulcskarika hozzáférést "
     "kér, engedélyezd.",
     "A Claude-bejelentkezés nem érhető el a claude eszköz hitelesítési fájljában. Jelentkezz "
     "be újra.",
     "Claude login is unavailable in the claude tool's credentials file. Sign in again."},
    {"A Claude-bejelentkezést nem sikerült menteni a Kulcskarikába. Jelentkezz be újra, és "
     "engedélyezd a Kulcskarika hozzáférését, ha kéri.",
     "A Claude-bejelentkezést nem sikerült menteni a claude eszköz hitelesítési fájljába. "
     "Jelentkezz be újra.",
     "Claude login could not be saved to the claude tool's credentials file. Sign in again."},
};

// Linear search of linuxWording by exact string equality. A key that is only similar, for example
// one that differs in case, does not count as reworded.
bool rewordedOnLinux(const std::string& key) {
    for (const auto& entry : linuxWording)
        if (key == entry.key)
            return true;
    return false;
}

// Shorthand for the English lookup with an explicit language, so these tests do not depend on the
// saved language preference.
std::string english(const std::string& text) {
    return L10n::text(text, AppLanguage::english);
}

// Each catalog key must come back unchanged in Hungarian and as its written English text. The keys
// in linuxWording are skipped here because their displayed words differ;
// LinuxWordsForTheDesktopsFacilities checks them.
TEST(L10nCatalog, EveryEntryInBothLanguages) {
    // The count is of the table above, so removing or adding a line here fails instead of silently
    // testing less. ASSERT stops the test before the loop runs on a table of the wrong size.
    ASSERT_EQ(std::size(catalog), 74u);
    for (const auto& entry : catalog) {
        // Names the failing key in each failure message, since inside the loop the message would
        // otherwise give only the line of the check.
        SCOPED_TRACE(entry.hungarian);
        if (rewordedOnLinux(entry.hungarian))
            continue;
        EXPECT_EQ(L10n::text(entry.hungarian, AppLanguage::hungarian), entry.hungarian);
        EXPECT_EQ(english(entry.hungarian), entry.english);
    }
}

// Compares the catalog as L10n::catalogEntries lists it with the union of the three tables here,
// keyed by Hungarian text.
TEST(L10nCatalog, ListsExactlyItsEntries) {
    // std::map makes the comparison independent of order. Duplicate keys collapse in it, which is
    // why the size is compared separately below.
    std::map<std::string_view, std::string_view> written, listed;
    for (const auto& group :
         {std::span<const Translation>(catalog), std::span<const Translation>(statusLineCatalog),
          std::span<const Translation>(historyCatalog)})
        for (const auto& entry : group)
            written.emplace(entry.hungarian, entry.english);
    // catalogEntries is expected to hold the base English wording. For a reworded key such as
    // Menüsáv the expected pair is the catalog's Menu bar, not the Linux words that L10n::text
    // returns for it.
    for (const auto& entry : L10n::catalogEntries())
        listed.emplace(entry.hungarian, entry.english);
    // Counting catches a key listed twice in catalogEntries, which the map comparison alone would
    // hide. With these tables that is 74 + 6 + 4 = 84 entries.
    EXPECT_EQ(L10n::catalogEntries().size(),
              std::size(catalog) + std::size(statusLineCatalog) + std::size(historyCatalog));
    EXPECT_EQ(listed, written);
}

TEST(L10nCatalog, LinuxWordsForTheDesktopsFacilities) {
    // The entry keyed Dock is in none of the catalog tables, so the desktop rewording is expected
    // to apply to keys outside the catalog as well.
    for (const auto& entry : linuxWording) {
        SCOPED_TRACE(entry.key);
        EXPECT_EQ(L10n::text(entry.key, AppLanguage::hungarian), entry.hungarian);
        EXPECT_EQ(english(entry.key), entry.english);
        EXPECT_EQ(L10n::displayedHungarian(entry.key), entry.hungarian);
        // Neither the displayed words nor anything else in them is a key of its own.
        EXPECT_EQ(L10n::text(entry.hungarian, AppLanguage::hungarian), entry.hungarian);
    }
    // displayedHungarian is expected to pass a key outside linuxWording through untouched; here
    // that key is a catalog entry with no Linux wording.
    EXPECT_EQ(L10n::displayedHungarian("Kilépés"), "Kilépés");
}

// The status-bar line's texts: in the catalog, and the same through the pattern-free lookup
// that the command line uses as through L10n::text.
TEST(L10nCatalog, StatusLineTexts) {
    // Each status-line key must give the same English through L10n::text and through fixedText,
    // and fixedText must return the key itself for Hungarian.
    for (const auto& entry : statusLineCatalog) {
        SCOPED_TRACE(entry.hungarian);
        EXPECT_EQ(english(entry.hungarian), entry.english);
        EXPECT_EQ(L10n::fixedText(entry.hungarian, AppLanguage::english), entry.english);
        EXPECT_EQ(L10n::fixedText(entry.hungarian, AppLanguage::hungarian), entry.hungarian);
    }
    // fixedText must also agree with L10n::text on every main catalog entry, the reworded ones
    // included, so the command line shows the same desktop words as the interface.
    for (const auto& entry : catalog) {
        SCOPED_TRACE(entry.hungarian);
        EXPECT_EQ(L10n::fixedText(entry.hungarian, AppLanguage::english), english(entry.hungarian));
        EXPECT_EQ(L10n::fixedText(entry.hungarian, AppLanguage::hungarian),
                  L10n::text(entry.hungarian, AppLanguage::hungarian));
    }
}

// The pace's and the history's texts: the status line shows the pace too, so they translate
// alike with and without the patterns.
TEST(L10nCatalog, PaceAndHistoryTexts) {
    // English is compared through both lookups; the Hungarian side is checked through L10n::text
    // alone.
    for (const auto& entry : historyCatalog) {
        SCOPED_TRACE(entry.hungarian);
        EXPECT_EQ(english(entry.hungarian), entry.english);
        EXPECT_EQ(L10n::fixedText(entry.hungarian, AppLanguage::english), entry.english);
        EXPECT_EQ(L10n::text(entry.hungarian, AppLanguage::hungarian), entry.hungarian);
    }
}

// Catalog matching is exact. A different case, a leading or trailing space, an added full stop or
// a mere prefix of a key (Heti out of Heti keret) finds nothing, and the input is returned.
TEST(L10nCatalog, MatchesWholeTextsOnly) {
    for (const char* text : {"kilépés", "Kilépés ", " Kilépés", "Kilépés.", "Heti"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(english(text), text);
    }
}

// Each case exercises one rule, and the table's comments mark where an earlier rule must win. A
// bare 15 perc becomes 15 min through a pattern, while inside a countdown it becomes 15 minutes
// through the countdown rule.
TEST(L10nRules, TranslateInTheirOrder) {
    const Translation cases[] = {
        // patterns, each once
        {"5 órás keret", "5-hour quota"},
        {"90 perces keret", "90-minute quota"},
        {"15 perc", "15 min"},  // before the duration rule's "15 minutes"
        {"Frissítés 5 percenként", "Refresh every 5 minutes"},
        {"31 százalék elhasználva", "31 percent used"},  // before "… elhasználva"
        {"Codex, 31% elhasználva", "Codex, 31% used"},
        {"Verzió: 1.2.3 (45)", "Version: 1.2.3 (45)"},
        {"Az automatikus indulás beállítása nem sikerült: ",
         "Could not configure launch at login: "},
        {"Az automatikus indulás beállítása nem sikerült: Hozzáférés megtagadva",
         "Could not configure launch at login: Hozzáférés megtagadva"},
        {"A Claude-bejelentkezés frissítése nem sikerült (HTTP 503). Később újrapróbáljuk.",
         "Could not refresh Claude login (HTTP 503). We will retry later."},
        {"A Claude keretlekérdezés nem sikerült (HTTP 500).",
         "The Claude quota request failed (HTTP 500)."},
        // countdown rule
        {"Visszaállásig: 1 nap 15 óra", "Resets in: 1 day 15 hours"},
        {"Visszaállásig: 15 perc", "Resets in: 15 minutes"},
        {"Visszaállásig: 1 perc", "Resets in: 1 minute"},
        {"Visszaállásig: 2 nap 1 óra 1 perc", "Resets in: 2 days 1 hour 1 minute"},
        // duration rule
        {"6 nap 23 óra", "6 days 23 hours"},
        {"1 óra 1 perc", "1 hour 1 minute"},
        {"2 óra 15 perc", "2 hours 15 minutes"},
        {"1 nap", "1 day"},
        {"2 nap", "2 days"},
        {"1 óra", "1 hour"},
        {"-3 nap", "-3 days"},
        {"01 óra", "01 hours"},  // only the word "1" is singular
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hungarian);
        // A captured tail is copied, not translated. The launch-at-login failure keeps its
        // Hungarian system message, and an empty tail still matches the pattern.
        EXPECT_EQ(english(c.hungarian), c.english);
        // The rules translate only into English; a Hungarian request returns each built text as it
        // is.
        EXPECT_EQ(L10n::text(c.hungarian, AppLanguage::hungarian), c.hungarian);
    }
}

// In a countdown only the unit word of each pair is checked. In néhány perc the word néhány stays
// as the count, a pair whose unit is not known (kb. hét) is dropped, a trailing single word is
// dropped, and runs of spaces give empty words that are skipped.
TEST(L10nRules, CountdownPairsNeedAUnitButNoNumber) {
    const Translation cases[] = {
        {"Visszaállásig: néhány perc", "Resets in: néhány minutes"},
        {"Visszaállásig: 1 nap kb. hét 3 óra", "Resets in: 1 day 3 hours"},  // a pair left out
        {"Visszaállásig: 2 nap 5", "Resets in: 2 days"},                     // odd last word
        {"Visszaállásig:  1  óra ", "Resets in: 1 hour"},                    // empty words dropped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hungarian);
        EXPECT_EQ(english(c.hungarian), c.english);
    }
}

// Inputs that no catalog entry and no rule accepts must come back byte for byte.
TEST(L10nRules, UnrecognisedTextsComeBackUnchanged) {
    const char* unknown[] = {"", "Ismeretlen", "claude", " elhasználva", "5 órás keret "};
    // No countdown pair, and the rules after it do not apply either.
    const char* countdowns[] = {"Visszaállásig: ", "Visszaállásig: soha", "Visszaállásig: 5 hét",
                                "Visszaállásig:1 óra"};
    // An odd word count, a number word that is not an integer (within 64 bits), or a unit
    // that is not one.
    const char* durations[] = {"3 nap 4",
                               "x óra",
                               "1.5 óra",
                               "2 órák",
                               "+-1 nap",
                               "1 nap x óra",
                               "99999999999999999999 óra"};
    // "." stops at a line break, "$" only matches at the very end, bad UTF-8 never matches.
    const char* patterns[] = {"A Claude keretlekérdezés nem sikerült (HTTP 5x).",
                              "Codex\n31% elhasználva", "5 órás keret\n", "\xff\xfe elhasználva"};
    // Among the durations, 99999999999999999999 is about 1e20, above the signed 64-bit maximum of
    // about 9.2e18. Like 1.5 and +-1, it therefore leaves the whole text untranslated.
    for (const auto& group : {std::span<const char*>(unknown), std::span<const char*>(countdowns),
                              std::span<const char*>(durations), std::span<const char*>(patterns)})
        for (const char* text : group) {
            SCOPED_TRACE(text);
            EXPECT_EQ(english(text), text);
        }
}

// Eight threads make their first English lookup at once, and each must get the full translation.
// Whatever the rules build on first use is expected to be ready for every caller.
TEST(L10nRules, SafeFromManyThreadsAtFirstUse) {
    std::vector<std::thread> threads;
    // Sized up front, so each thread writes only its own element and the vector never reallocates
    // while the threads run.
    std::vector<std::string> results(8);
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = english("31 százalék elhasználva"); });
    // Joined before the results are read; the join also orders each thread's write before the
    // checks.
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, "31 percent used");
}

// A one-million-character name goes through the suffix pattern, the prefix pattern and the
// no-match path, and each is expected to carry the name over whole.
TEST(L10nRules, LongTextsDoNotExhaustTheStack) {
    const std::string name(1'000'000, 'x');
    EXPECT_EQ(english(name + " elhasználva"), name + " used");
    EXPECT_EQ(english("Verzió: " + name), "Version: " + name);
    EXPECT_EQ(english(name), name);
}

}  // namespace
}  // namespace omrivi
