#pragma once

// The texts that name a facility of the desktop (where the credentials are kept, the terminal,
// the start-at-login settings, where the quota is shown) in the words of the desktop the
// program was built for. The texts stay the keys of the catalog and the values that are stored
// and compared; only what is displayed changes.

#include <optional>
#include <string_view>

namespace omrivi::L10n {

struct DesktopWording {
    std::string_view hungarian;
    std::string_view english;
};

// How `text` reads on this desktop, in both languages; none when it names no such facility.
std::optional<DesktopWording> desktopWording(std::string_view text);

// The Hungarian text as displayed on this desktop, for the command line's messages.
std::string_view displayedHungarian(std::string_view text);

}  // namespace omrivi::L10n
