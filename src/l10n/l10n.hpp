#pragma once

// The one translator of displayed texts. Every text is produced in Hungarian and translated
// only where it is shown; a text that no rule recognises stays Hungarian.

#include <span>
#include <string>
#include <string_view>

#include "l10n/language.hpp"

namespace omrivi::L10n {

// The text to display in `language`. Safe from any thread.
std::string text(std::string_view hungarian, AppLanguage language);
// The same in the saved language, read afresh at every call.
std::string text(std::string_view hungarian);

// One fixed text of the catalog with its English text, as the catalog holds it. The few texts
// that name a desktop facility are displayed in this desktop's own words instead
// (desktop_wording.hpp).
struct CatalogEntry {
    std::string_view hungarian;
    std::string_view english;
};

// Every entry of the catalog, in its own order.
std::span<const CatalogEntry> catalogEntries();

}  // namespace omrivi::L10n
