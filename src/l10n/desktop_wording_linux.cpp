// Linux desktops: the `claude` tool keeps its login in a credentials file, a terminal is any
// terminal, the program starts at login through the autostart folder, and the quota is shown
// in the system tray and on the taskbar. The words follow KDE's and GNOME's own translations.

#include <array>

#include "l10n/desktop_wording.hpp"

namespace omrivi::L10n {
namespace {

struct Entry {
    std::string_view text;
    DesktopWording wording;
};

constexpr std::array<Entry, 9> kEntries{{
    {"Menüsáv", {"Rendszertálca", "System tray"}},
    {"Dock", {"Tálca", "Taskbar"}},
    {"Bejelentkezési elemek megnyitása",
     {"Automatikus indítás mappájának megnyitása", "Open the autostart folder"}},
    {"Ezt mutatja a menüsáv.", {"Ezt mutatja a rendszertálca.", "Shown in the system tray."}},
    {"Kattints, hogy ezt mutassa a menüsáv.",
     {"Kattints, hogy ezt mutassa a rendszertálca.", "Click to show this in the system tray."}},
    {"Nyisd meg a Terminál alkalmazást, másold be az alábbi parancsot, majd nyomj Entert. "
     "Kövesd a bejelentkezés lépéseit a böngészőben.",
     {"Nyiss egy terminált, másold be az alábbi parancsot, majd nyomj Entert. Kövesd a "
      "bejelentkezés lépéseit a böngészőben.",
      "Open a terminal, paste the command below, then press Enter. Follow the login steps in "
      "your browser."}},
    {"Engedélyezd az Omrivit a Rendszerbeállítások → Általános → Bejelentkezési elemek alatt.",
     {"Engedélyezd az Omrivit az asztali környezet automatikus indítási beállításaiban.",
      "Enable Omrivi in your desktop's autostart settings."}},
    {"A Claude-bejelentkezés nem érhető el. Jelentkezz be újra. Ha a Kulcskarika hozzáférést "
     "kér, engedélyezd.",
     {"A Claude-bejelentkezés nem érhető el a claude eszköz hitelesítési fájljában. Jelentkezz "
      "be újra.",
      "Claude login is unavailable in the claude tool's credentials file. Sign in again."}},
    {"A Claude-bejelentkezést nem sikerült menteni a Kulcskarikába. Jelentkezz be újra, és "
     "engedélyezd a Kulcskarika hozzáférését, ha kéri.",
     {"A Claude-bejelentkezést nem sikerült menteni a claude eszköz hitelesítési fájljába. "
      "Jelentkezz be újra.",
      "Claude login could not be saved to the claude tool's credentials file. Sign in again."}},
}};

}  // namespace

std::optional<DesktopWording> desktopWording(std::string_view text) {
    for (const auto& entry : kEntries) {
        if (entry.text == text)
            return entry.wording;
    }
    return std::nullopt;
}

std::string_view displayedHungarian(std::string_view text) {
    const auto wording = desktopWording(text);
    return wording ? wording->hungarian : text;
}

}  // namespace omrivi::L10n
