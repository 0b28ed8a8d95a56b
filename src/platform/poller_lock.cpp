/*
 * Keeps one poller per user with a flock on a file in a private folder, plus a second descriptor
 * that stays open so the locked description can be passed to another process. take() locks
 * trying_, moves it into held_ and opens a fresh trying_. handOver() sends held_ with SCM_RIGHTS
 * and closes it here. receive() accepts a descriptor only when it names the same file and locks
 * again. An inotify watch for IN_CLOSE_WRITE tells monitors that are standing by when a process
 * that had the file open for writing closed it.
 */
#include "platform/poller_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/paths.hpp"
#include "platform/private_folder.hpp"

namespace omrivi::platform {
namespace {

// Group and other write bits; ownFolder clears exactly these and keeps the rest of the mode.
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;
constexpr char kLockMessage = 'L';

// The runtime folder's value counts only as an absolute path to a private folder.
bool usableFolder(const std::string& folder) {
    return !folder.empty() && folder.front() == '/' && privateFolder(folder);
}

// The program's own state folder: made when missing, and nobody else's to write into. Opened
// without following a link, so that the permissions changed are this folder's.
bool ownFolder(const std::string& folder) {
    // Creation errors are ignored, because the open and the checks below decide whether the folder
    // can be used.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const Descriptor opened(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (opened.get() < 0 || ::fstat(opened.get(), &status) != 0 || status.st_uid != ::geteuid())
        return false;
    // Example: mode 0775 becomes 0755 once it is masked with 07777 and the write bits of group and
    // others are removed.
    if ((status.st_mode & kWritableByOthers) != 0 &&
        ::fchmod(opened.get(), status.st_mode & 07777 & ~kWritableByOthers) != 0)
        return false;
    return true;
}

// One byte with room for one descriptor passed beside it, as sendmsg and recvmsg take them.
struct DescriptorMessage {
    // The header points into this object's own members, so the object must stay where it was
    // built, which is why it cannot be copied.
    explicit DescriptorMessage(char value) : byte(value) {
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
    }
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;

    char byte;
    iovec part{&byte, 1};
    // Aligned for cmsghdr so that CMSG_FIRSTHDR and CMSG_DATA can address into it, and sized for
    // exactly one int descriptor.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header{};
};

// Compares device and inode, so two descriptors opened separately on one file count as the same.
bool sameFile(int one, int other) {
    struct stat first {
    }, second{};
    return ::fstat(one, &first) == 0 && ::fstat(other, &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

Descriptor openLockFile(const std::string& path) {
    // O_NOFOLLOW refuses a link at the lock path, and any open failure throws.
    Descriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0)
        throw std::system_error(errno, std::system_category(), path);
    return file;
}

Descriptor watchClosing(const std::string& path) {
    // On any failure the descriptor is left negative, which changes() reports as a file that
    // cannot be watched.
    Descriptor watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (watch.get() >= 0 && ::inotify_add_watch(watch.get(), path.c_str(), IN_CLOSE_WRITE) < 0)
        watch.reset();
    return watch;
}

}  // namespace

std::optional<std::string> PollerLock::standardFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return folderFor(runtime ? runtime : "", stateDirectory());
}

std::optional<std::string> PollerLock::folderFor(const std::string& runtimeDirectory,
                                                 const std::string& stateFolder) {
    if (usableFolder(runtimeDirectory))
        return runtimeDirectory;
    if (!stateFolder.empty() && stateFolder.front() == '/' && ownFolder(stateFolder) &&
        usableFolder(stateFolder))
        return stateFolder;
    return std::nullopt;
}

PollerLock::PollerLock(const std::string& folder)
    : lockPath_(folder + "/" + kLockName),
      socketPath_(folder + "/" + kSocketName),
      trying_(openLockFile(lockPath_)),
      changes_(watchClosing(lockPath_)) {}

PollerLock::~PollerLock() = default;

bool PollerLock::take() {
    if (held())
        return true;
    // LOCK_NB makes this return at once when another description holds the lock.
    if (::flock(trying_.get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    // The description that holds the lock is the one handed over later; the other monitors'
    // watch must not see this process close a file it merely tried.
    held_ = std::move(trying_);
    // This fresh description is never locked here; receive() compares against it with sameFile.
    trying_ = openLockFile(lockPath_);
    return true;
}

void PollerLock::handOver(int socket) {
    if (!held())
        return;
    DescriptorMessage message(kLockMessage);
    msghdr& header = message.header;
    // The control buffer is sized for one descriptor, so a first header is always present.
    cmsghdr* rights = CMSG_FIRSTHDR(&header);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    const int descriptor = held_.get();
    std::memcpy(CMSG_DATA(rights), &descriptor, sizeof descriptor);
    // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE; the result does not change what
    // follows.
    [[maybe_unused]] const auto sent = ::sendmsg(socket, &header, MSG_NOSIGNAL);
    // The flock belongs to the open description, so the receiver's copy keeps the lock after this
    // process closes its own.
    held_.reset();
}

bool PollerLock::receive(int socket) {
    DescriptorMessage message(0);
    msghdr& header = message.header;
    // Exactly one byte equal to kLockMessage must arrive, and MSG_CMSG_CLOEXEC marks the received
    // descriptor close-on-exec as it arrives.
    if (::recvmsg(socket, &header, MSG_CMSG_CLOEXEC | MSG_DONTWAIT) != 1 ||
        message.byte != kLockMessage)
        return false;
    const cmsghdr* rights = CMSG_FIRSTHDR(&header);
    if (!rights || rights->cmsg_level != SOL_SOCKET || rights->cmsg_type != SCM_RIGHTS ||
        rights->cmsg_len != CMSG_LEN(sizeof(int)))
        return false;
    int descriptor = -1;
    std::memcpy(&descriptor, CMSG_DATA(rights), sizeof descriptor);
    // Owned from here on, so every rejection below closes it.
    Descriptor received(descriptor);
    // Locking it again only confirms that the description holds the lock.
    if (!sameFile(received.get(), trying_.get()) || ::flock(received.get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    held_ = std::move(received);
    return true;
}

void PollerLock::drainChanges() {
    // Reads until the non-blocking inotify descriptor has nothing left and throws the events away;
    // only their arrival matters.
    alignas(inotify_event) char events[4096];
    while (changes_.get() >= 0 && ::read(changes_.get(), events, sizeof events) > 0) {
    }
}

}  // namespace omrivi::platform
