// macOS: the texts name the system's own facilities as they are.

#include "l10n/desktop_wording.hpp"

namespace omrivi::L10n {

std::optional<DesktopWording> desktopWording(std::string_view) {
    return std::nullopt;
}

std::string_view displayedHungarian(std::string_view text) {
    return text;
}

}  // namespace omrivi::L10n
