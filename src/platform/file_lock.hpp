#pragma once

// An advisory lock on a file of the user's own (flock), held while its owner lives. The
// system lets it go when the process ends however it ends, so a crashed holder never blocks
// the others.

#include <chrono>
#include <string>

#include "platform/descriptor.hpp"

namespace omrivi::platform {

class FileLock {
  public:
    // Opens (creating, mode 0600) the file at `path`, never through a symbolic link, and takes
    // the lock before `deadline` or not at all: a holder that is stuck never blocks the caller
    // for longer. held() tells which.
    FileLock(const std::string& path, std::chrono::steady_clock::time_point deadline);

    bool held() const { return held_; }

  private:
    Descriptor file_;  // closing it releases the lock
    bool held_ = false;
};

}  // namespace omrivi::platform
