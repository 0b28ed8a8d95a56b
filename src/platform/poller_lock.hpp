#pragma once

// One poller per user: the monitor that refreshes the sources holds an advisory lock (flock) on
// a file in a folder of this user's alone, and the others stand by. The lock goes with its
// holder, a crash included, so a monitor that died never keeps it. It can also be handed to
// another process over a local socket, so that there is no moment in which a third monitor
// could take it. Closing the file after holding it is what the others watch for.

#include <optional>
#include <string>

#include "platform/descriptor.hpp"

namespace omrivi::platform {

class PollerLock {
  public:
    static constexpr const char* kLockName = "omrivi-poller.lock";
    static constexpr const char* kSocketName = "omrivi-poller.socket";

    // $XDG_RUNTIME_DIR, else the state folder: see folderFor.
    static std::optional<std::string> standardFolder();
    // `runtimeDirectory` when it is a folder of this user's alone (not a link, nobody else may
    // write into it); otherwise `stateFolder`, made when missing, with write permission for
    // anyone else taken off when it is this user's. None when neither is this user's alone:
    // the monitor then runs without the lock.
    static std::optional<std::string> folderFor(const std::string& runtimeDirectory,
                                                const std::string& stateFolder);

    // Opens (creating) the lock file in `folder`; throws std::system_error when it cannot.
    explicit PollerLock(const std::string& folder);
    ~PollerLock();
    PollerLock(const PollerLock&) = delete;
    PollerLock& operator=(const PollerLock&) = delete;

    // Takes the lock when nobody holds it, without waiting. True when held.
    bool take();
    bool held() const { return held_.get() >= 0; }

    // Sends the held lock over a connected local socket and lets it go here, whether the
    // sending worked or not (a failed hand-over frees the lock for whoever takes it first).
    void handOver(int socket);
    // Reads what the other end of `socket` sent: true when it was this lock, now held here.
    bool receive(int socket);

    // Readable whenever a process closes the lock file after holding it open for writing,
    // which is how every holder lets the lock go (ending, crashing or handing it over to a
    // process that then ends); negative when the file cannot be watched.
    int changes() const { return changes_.get(); }
    // Empties changes() once it was readable.
    void drainChanges();

    // Where the holder listens for a monitor that claims the lock (beside the lock).
    const std::string& socketPath() const { return socketPath_; }

  private:
    std::string lockPath_;
    std::string socketPath_;
    Descriptor
        trying_;  // open for as long as the object lives: closing it would look like a release
    Descriptor held_;
    Descriptor changes_;
};

}  // namespace omrivi::platform
