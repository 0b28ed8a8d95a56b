#pragma once

// The count and the progress bar on the program's launcher entry (taskbar, dock), sent as the
// com.canonical.Unity.LauncherEntry signal on the session bus, which Plasma, Dash to Dock and
// Ubuntu Dock show on the entry of the application named by its desktop file.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/version.hpp"

namespace omrivi::platform {

class LauncherEntry {
  public:
    explicit LauncherEntry(std::string applicationUri = std::string("application://") +
                                                        kApplicationId + ".desktop");
    // The same on the bus at `busAddress` (a D-Bus address) instead of the session bus.
    LauncherEntry(std::string applicationUri, std::string busAddress);
    ~LauncherEntry();
    LauncherEntry(const LauncherEntry&) = delete;
    LauncherEntry& operator=(const LauncherEntry&) = delete;

    // Sends the count and the progress (0 to 1) for the launcher; none hides each.
    void update(std::optional<std::int64_t> count, std::optional<double> progress);

    // The object path the signal comes from: /com/canonical/unity/launcherentry/ and a number
    // that depends on the application's URI only.
    const std::string& objectPath() const { return objectPath_; }

  private:
    // What the launcher shows: a progress outside 0 to 1 is clamped, one that is not a number
    // is hidden.
    struct Shown {
        std::optional<std::int64_t> count;
        std::optional<double> progress;
        bool operator==(const Shown&) const = default;
    };

    std::string applicationUri_;
    std::string connectionName_;  // empty: the session bus
    std::string objectPath_;
    std::optional<Shown> lastSent_;
};

}  // namespace omrivi::platform
