#include "platform/lock_directory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

namespace omrivi::platform {

bool LockDirectory::stale(const std::string& path, std::chrono::seconds staleAfter) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    return std::time(nullptr) - info.st_mtim.tv_sec > staleAfter.count();
}

std::optional<LockDirectory> LockDirectory::take(const std::string& path,
                                                 std::chrono::seconds staleAfter) {
    if (::mkdir(path.c_str(), 0777) == 0)
        return LockDirectory(path);
    if (errno != EEXIST)
        throw std::system_error(errno, std::system_category(), path);
    if (!stale(path, staleAfter))
        return std::nullopt;
    // Of two programs that find it stale at once, the mkdir below lets only one in, unless
    // the second removes the first one's new folder in between: a window of microseconds
    // that the `claude` tool's own lock has as well.
    ::rmdir(path.c_str());
    if (::mkdir(path.c_str(), 0777) == 0)
        return LockDirectory(path);
    return std::nullopt;
}

LockDirectory::LockDirectory(LockDirectory&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
}

LockDirectory::~LockDirectory() {
    if (!path_.empty())
        ::rmdir(path_.c_str());
}

}  // namespace omrivi::platform
