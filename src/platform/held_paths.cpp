#include "platform/held_paths.hpp"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

#include "platform/ending_signals.hpp"

namespace omrivi::platform {
namespace {

// A slot goes free -> filling -> held -> removing -> free. Whoever moves it from held to
// removing (its owner letting go, or the ending) removes the path, so it is removed once.
enum State : int { kFree, kFilling, kHeld, kRemoving };

struct Slot {
    std::atomic<int> state{kFree};
    // Written while filling, read only once held.
    unsigned order = 0;
    bool folder = false;
    char path[PATH_MAX] = {};
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// A renewal holds at most three paths (two folders and the owner file), and only one renewal
// runs at a time.
std::array<Slot, 16> slots;
std::atomic<unsigned> nextOrder{1};
std::atomic<bool> ending{false};
// Threads between creating a path and listing it, or between claiming one and removing it.
std::atomic<int> busy{0};

void removePath(const char* path, bool folder) {
    if (folder)
        ::rmdir(path);  // never follows a link; fails on a folder that is no longer empty
    else
        ::unlink(path);
}

bool claim(Slot& slot) {
    int expected = kHeld;
    return slot.state.compare_exchange_strong(expected, kRemoving);
}

int list(const std::string& path, bool folder) {
    if (path.size() >= PATH_MAX)
        return -1;
    for (std::size_t index = 0; index < slots.size(); ++index) {
        Slot& slot = slots[index];
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kFilling))
            continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.folder = folder;
        slot.order = nextOrder++;
        slot.state = kHeld;
        return static_cast<int>(index);
    }
    return -1;
}

// While it lives, the ending signals wait on this thread, and an ending on another thread
// waits for this one.
class Busy {
  public:
    Busy() {
        sigset_t signals;
        sigemptyset(&signals);
        for (const int number : kEndingSignals)
            sigaddset(&signals, number);
        ::pthread_sigmask(SIG_BLOCK, &signals, &saved_);
        ++busy;
    }
    ~Busy() {
        --busy;
        ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

  private:
    sigset_t saved_;
};

// Waits while `pending` holds, at most two seconds: a thread that makes or removes a path
// takes microseconds, or a few milliseconds when the disk is slow.
template <typename Pending>
void waitWhile(Pending pending) {
    const timespec step{0, 1'000'000};
    for (int waited = 0; waited < 2000 && pending(); ++waited)
        ::nanosleep(&step, nullptr);
}

}  // namespace

std::optional<HeldPath> HeldPath::make(const std::string& path, Kind kind,
                                       const std::function<bool()>& create) {
    const Busy working;
    if (ending || !create())
        return std::nullopt;
    const bool folder = kind == Kind::folder;
    const int slot = list(path, folder);
    if (!ending)
        return HeldPath(path, kind, slot);
    // The ending began meanwhile, and may have looked at the list before this path was in it.
    if (slot < 0) {
        removePath(path.c_str(), folder);
    } else if (claim(slots[slot])) {
        removePath(path.c_str(), folder);
        slots[slot].state = kFree;
    }
    return std::nullopt;
}

HeldPath::HeldPath(HeldPath&& other) noexcept
    : path_(std::move(other.path_)), kind_(other.kind_), slot_(other.slot_) {
    other.path_.clear();
}

HeldPath::~HeldPath() {
    if (path_.empty())
        return;
    const Busy working;
    const bool folder = kind_ == Kind::folder;
    if (slot_ < 0) {
        removePath(path_.c_str(), folder);
    } else if (claim(slots[slot_])) {
        removePath(path_.c_str(), folder);
        slots[slot_].state = kFree;
    }
}

void removeHeldPaths() {
    ending = true;
    waitWhile([] { return busy > 0; });
    for (;;) {
        Slot* newest = nullptr;
        for (Slot& slot : slots) {
            if (slot.state == kHeld && (!newest || slot.order > newest->order))
                newest = &slot;
        }
        if (!newest)
            break;
        if (claim(*newest)) {
            removePath(newest->path, newest->folder);
            newest->state = kFree;
        }
    }
    // A removal that another thread claimed first is finished before the program goes.
    waitWhile([] {
        if (busy > 0)
            return true;
        for (const Slot& slot : slots) {
            if (slot.state == kRemoving)
                return true;
        }
        return false;
    });
}

}  // namespace omrivi::platform
