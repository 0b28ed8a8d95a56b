/*
 * Takes the flock by retrying a non-blocking attempt every 10 ms until it succeeds, fails
 * otherwise or the deadline passes; a failed open just leaves held() false.
 */
#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <string>
#include <thread>

namespace omrivi::platform {

FileLock::FileLock(const std::string& path, std::chrono::steady_clock::time_point deadline)
    : file_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
    if (file_.get() < 0)
        return;
    while (::flock(file_.get(), LOCK_EX | LOCK_NB) != 0) {
        // A signal interruption is retried like contention; any other error gives up at once.
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    held_ = true;
}

}  // namespace omrivi::platform
