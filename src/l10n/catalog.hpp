#pragma once

// The exact catalog of Hungarian texts and their English forms, on its own, so that the
// command line can translate fixed texts without the catalog's patterns and their engine.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "l10n/language.hpp"

namespace omrivi::L10n {

// One fixed text of the catalog with its English text, as the catalog holds it. The few texts
// that name a desktop facility are displayed in this desktop's own words instead
// (desktop_wording.hpp).
struct CatalogEntry {
    std::string_view hungarian;
    std::string_view english;
};

// Every entry of the catalog, in its own order.
std::span<const CatalogEntry> catalogEntries();

// The English text of a catalog entry (whole text, case-sensitive); none for any other text.
std::optional<std::string_view> catalogEnglish(std::string_view hungarian);

// A text without numbers in `language`: the desktop's own words, then the catalog, else the
// text unchanged. L10n::text gives the same for every such text.
std::string fixedText(std::string_view hungarian, AppLanguage language);

}  // namespace omrivi::L10n
