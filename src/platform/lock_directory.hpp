#pragma once

// A lock that programs share by convention: a folder that exists while its holder works.
// Creating it is the atomic test-and-set, and its modification time tells how long ago the
// holder last showed life, so that a holder that died does not block the others for ever.
// Whatever stands in the folder's place counts as the lock; a symbolic link there is never
// followed, and is judged and removed as itself.

#include <chrono>
#include <optional>
#include <string>

#include "platform/held_paths.hpp"

namespace omrivi::platform {

class LockDirectory {
  public:
    // Creates the folder at `path` and holds it. A lock already there that was last touched
    // more than `staleAfter` ago is removed first, its holder being gone. None while a live
    // holder has it, and once the program is ending. Throws std::system_error when no folder
    // can be created there (a read-only or missing parent folder).
    static std::optional<LockDirectory> take(const std::string& path,
                                             std::chrono::seconds staleAfter);

    // Whether a folder or a link at `path` was last touched more than `staleAfter` ago.
    static bool stale(const std::string& path, std::chrono::seconds staleAfter);

    // Removes the lock at `path` (a folder, or a link in its place) whoever holds it.
    static void breakLock(const std::string& path);

    LockDirectory(LockDirectory&&) noexcept = default;
    LockDirectory& operator=(LockDirectory&&) = delete;
    LockDirectory(const LockDirectory&) = delete;
    LockDirectory& operator=(const LockDirectory&) = delete;
    ~LockDirectory() = default;  // removes the folder

    const std::string& path() const { return path_; }

  private:
    LockDirectory(std::string path, HeldPath held)
        : path_(std::move(path)), held_(std::move(held)) {}
    // Creates the folder; none when it is there already.
    static std::optional<LockDirectory> create(const std::string& path);

    std::string path_;
    HeldPath held_;
};

}  // namespace omrivi::platform
