#pragma once

// The files and folders that this process holds as locks shared with other programs, listed
// where a signal handler can reach them. However the program ends (an ending signal in a mode
// without an event loop, a second one during the orderly ending, or a quick exit that skips
// the destructors) it removes them first: a lock left behind would make every other program
// wait for it until it goes stale.

#include <functional>
#include <optional>
#include <string>

namespace omrivi::platform {

class HeldPath {
  public:
    enum class Kind { folder, file };

    // Runs `create`, which creates the path and says whether it did, and lists the path, with
    // the ending signals held back on this thread in between, so that no ending comes after
    // the path exists and before it is listed. None when `create` failed, or when the program
    // is ending: then the path is removed again at once.
    static std::optional<HeldPath> make(const std::string& path, Kind kind,
                                        const std::function<bool()>& create);

    HeldPath(HeldPath&& other) noexcept;
    HeldPath& operator=(HeldPath&&) = delete;
    HeldPath(const HeldPath&) = delete;
    HeldPath& operator=(const HeldPath&) = delete;
    ~HeldPath();  // removes the path, unless the ending has removed it already

  private:
    HeldPath(std::string path, Kind kind, int slot)
        : path_(std::move(path)), kind_(kind), slot_(slot) {}

    std::string path_;  // empty once moved from
    Kind kind_;
    int slot_;  // -1: not listed (the list was full)
};

// Removes every listed path, newest first, and lets no path be listed from now on. Waits a
// moment for a path that another thread is creating or removing just now. Only
// async-signal-safe calls: for the ending signals' handler, and before a quick exit.
void removeHeldPaths();

}  // namespace omrivi::platform
