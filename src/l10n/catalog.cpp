#include "l10n/catalog.hpp"

#include <array>
#include <unordered_map>

#include "l10n/desktop_wording.hpp"

namespace omrivi::L10n {
namespace {

constexpr std::array<CatalogEntry, 84> kCatalog{{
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
    {"A Codex válaszának formátuma megváltozott; az Omrivi frissítése szükséges lehet.",
     "The Codex response format has changed; Omrivi may need an update."},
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
    // The desktop notifications.
    {"Bejelentkezés szükséges", "Sign-in needed"},
    {"A keret visszaállt", "Quota reset"},
    // The status-bar line of the command line.
    {"Az Omrivi nem fut. Indítsd el az omrivi vagy az omrivi --headless paranccsal.",
     "Omrivi is not running. Start it with omrivi or omrivi --headless."},
    {"Az Omrivi állapotfájlja nem olvasható.", "Omrivi's status file cannot be read."},
    {"Az Omrivi állapotfájlja sérült.", "Omrivi's status file is corrupt."},
    {"Az Omrivi állapotfájlja ismeretlen változatú.",
     "Omrivi's status file has an unknown version."},
    {"Nincs ilyen forrás.", "No such source."},
    {"Parancs", "Command"},
    // The pace of a window, and its history.
    {"Ütemen belül", "Within pace"},
    {"Előzmények", "History"},
    {"Nincs még előzmény", "No history yet"},
    {"Az előzmények nem olvashatók.", "The history cannot be read."},
}};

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

}  // namespace

std::span<const CatalogEntry> catalogEntries() {
    return kCatalog;
}

std::optional<std::string_view> catalogEnglish(std::string_view hungarian) {
    const auto found = catalog().find(hungarian);
    if (found == catalog().end())
        return std::nullopt;
    return found->second;
}

std::string fixedText(std::string_view hungarian, AppLanguage language) {
    if (const auto wording = desktopWording(hungarian))
        return std::string(language == AppLanguage::hungarian ? wording->hungarian
                                                              : wording->english);
    if (language == AppLanguage::english)
        if (const auto found = catalogEnglish(hungarian))
            return std::string(*found);
    return std::string(hungarian);
}

}  // namespace omrivi::L10n
