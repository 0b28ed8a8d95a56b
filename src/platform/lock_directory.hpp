#pragma once

// A lock that programs share by convention: a folder that exists while its holder works.
// Creating it is the atomic test-and-set, and its modification time tells how long ago the
// holder last showed life, so that a holder that died does not block the others for ever.

#include <chrono>
#include <optional>
#include <string>

namespace omrivi::platform {

class LockDirectory {
  public:
    // Creates the folder at `path` and holds it. A folder already there that was last
    // touched more than `staleAfter` ago is removed first, its holder being gone. None while
    // a live holder has it. Throws std::system_error when no folder can be created there
    // (a read-only or missing parent folder).
    static std::optional<LockDirectory> take(const std::string& path,
                                             std::chrono::seconds staleAfter);

    // Whether a folder at `path` was last touched more than `staleAfter` ago.
    static bool stale(const std::string& path, std::chrono::seconds staleAfter);

    LockDirectory(LockDirectory&& other) noexcept;
    LockDirectory& operator=(LockDirectory&&) = delete;
    LockDirectory(const LockDirectory&) = delete;
    LockDirectory& operator=(const LockDirectory&) = delete;
    ~LockDirectory();  // removes the folder

    const std::string& path() const { return path_; }

  private:
    explicit LockDirectory(std::string path) : path_(std::move(path)) {}
    std::string path_;  // empty once moved from
};

}  // namespace omrivi::platform
