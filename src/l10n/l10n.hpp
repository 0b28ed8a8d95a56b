#pragma once

// The one translator of displayed texts. Every text is produced in Hungarian and translated
// only where it is shown; a text that no rule recognises stays Hungarian.

#include <string>
#include <string_view>

#include "l10n/language.hpp"

namespace omrivi::L10n {

// The text to display in `language`. Safe from any thread.
std::string text(std::string_view hungarian, AppLanguage language);
// The same in the saved language, read afresh at every call.
std::string text(std::string_view hungarian);

}  // namespace omrivi::L10n
