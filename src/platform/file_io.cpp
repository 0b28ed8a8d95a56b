#include "platform/file_io.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "platform/descriptor.hpp"

namespace omrivi::platform {
namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::system_category(), what);
}

// A temporary file is named after the file it replaces, this mark and mkostemp's six
// random characters.
constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::string_view kRandomPart = "XXXXXX";

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that a write must replace: the target of a symbolic link, else the path itself.
std::string replacedPath(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        fail(path);
    return resolved;
}

void writeAll(int fd, std::string_view bytes, const std::string& what) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(what);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes) {
    // Non-blocking, so that opening a FIFO never waits for a writer.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    std::string contents;
    char chunk[16384];
    while (contents.size() < maxBytes) {
        const std::size_t wanted = std::min(sizeof chunk, maxBytes - contents.size());
        const ssize_t got = ::read(fd.get(), chunk, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        contents.append(chunk, static_cast<std::size_t>(got));
    }
    return contents;
}

void replaceFile(const std::string& path, std::string_view bytes, mode_t mode, AtLink atLink) {
    const std::string target = atLink == AtLink::replaceTarget ? replacedPath(path) : path;
    const std::string directory = directoryOf(target);
    std::string temporary = target;
    temporary.append(kTemporaryMark).append(kRandomPart);
    Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        fail(temporary);
    struct Cleanup {
        const std::string& path;
        bool armed = true;
        ~Cleanup() {
            if (armed)
                ::unlink(path.c_str());
        }
    } cleanup{temporary};

    if (::fchmod(fd.get(), mode) != 0)
        fail(temporary);
    writeAll(fd.get(), bytes, temporary);
    if (::fsync(fd.get()) != 0)
        fail(temporary);
    if (fd.close() != 0)
        fail(temporary);
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        fail(target);
    cleanup.armed = false;

    // Make the rename itself durable; the new contents are in place whatever this reports.
    Descriptor folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
}

void removeTemporaries(const std::string& path, std::chrono::seconds minimumAge) {
    const std::time_t newest = std::time(nullptr) - minimumAge.count();
    const std::string target = replacedPath(path);
    const std::string directory = directoryOf(target);
    const std::string prefix = target.substr(target.rfind('/') + 1) + std::string(kTemporaryMark);
    const std::size_t length = prefix.size() + kRandomPart.size();
    DIR* folder = ::opendir(directory.c_str());
    if (!folder)
        return;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name.size() != length || !name.starts_with(prefix))
            continue;
        const std::string leftover = directory + "/" + std::string(name);
        struct stat info {};
        if (::lstat(leftover.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid() && (minimumAge.count() == 0 || info.st_mtime < newest))
            ::unlink(leftover.c_str());
    }
    ::closedir(folder);
}

}  // namespace omrivi::platform
