#pragma once

// Start at login: registering the program, unregistering it and reading its status.

#include <memory>
#include <optional>
#include <string>

namespace omrivi::platform {

enum class LoginStatus { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

class LoginItem {
  public:
    virtual ~LoginItem() = default;
    virtual LoginStatus status() const = 0;
    // Each throws an exception whose what() describes the failure.
    virtual void enable() = 0;
    virtual void disable() = 0;
    // Whether the user said the program must not start at login (an entry of theirs that is
    // hidden): nothing switches it on but the user.
    virtual bool declinedByUser() const { return false; }
};

struct AutostartOptions {
    std::string directory;  // empty: $XDG_CONFIG_HOME/autostart (default ~/.config/autostart)
    std::optional<std::string> executable;  // none: the running executable; empty: unknown
};

// The XDG autostart entry "omrivi.desktop" whose Exec is the executable's absolute path.
// Enabled while the entry exists, is not hidden and names an existing executable; not found
// when the executable's path is unknown; approval is never asked for. Declined by the user
// while the entry (or the file a link of theirs names) says Hidden=true.
std::unique_ptr<LoginItem> makeAutostartLoginItem(AutostartOptions options = {});

}  // namespace omrivi::platform
