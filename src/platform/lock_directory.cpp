#include "platform/lock_directory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

namespace omrivi::platform {

bool LockDirectory::stale(const std::string& path, std::chrono::seconds staleAfter) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !(S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode)))
        return false;
    return std::time(nullptr) - info.st_mtim.tv_sec > staleAfter.count();
}

void LockDirectory::breakLock(const std::string& path) {
    // rmdir and unlink act on the link itself, never on what it names; a folder that was put
    // in a link's place between the look and the removal stays, and so does the reverse.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return;
    if (S_ISLNK(info.st_mode))
        ::unlink(path.c_str());
    else
        ::rmdir(path.c_str());
}

std::optional<LockDirectory> LockDirectory::create(const std::string& path) {
    int error = 0;
    auto held = HeldPath::make(path, HeldPath::Kind::folder, [&path, &error] {
        const bool made = ::mkdir(path.c_str(), 0777) == 0;
        error = made ? 0 : errno;
        return made;
    });
    if (held)
        return LockDirectory(path, std::move(*held));
    if (error != 0 && error != EEXIST)
        throw std::system_error(error, std::system_category(), path);
    return std::nullopt;
}

std::optional<LockDirectory> LockDirectory::take(const std::string& path,
                                                 std::chrono::seconds staleAfter) {
    if (auto lock = create(path))
        return lock;
    if (!stale(path, staleAfter))
        return std::nullopt;
    // Of two programs that find it stale at once, the mkdir below lets only one in, unless
    // the second removes the first one's new folder in between: a window of microseconds
    // that the `claude` tool's own lock has as well.
    breakLock(path);
    return create(path);
}

}  // namespace omrivi::platform
