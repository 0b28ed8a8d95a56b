#pragma once

// The lock / active / stopping discipline that every reader of an outside tool shares: a
// reader starts at most one child at a time through its own slot; stop() ends that child
// and keeps any later one from starting.

#include <memory>
#include <mutex>

#include "platform/child_process.hpp"

namespace omrivi::platform {

class ChildSlot;

// What every reader says once stop() was called.
inline constexpr const char* kShuttingDownText = "Az alkalmazás leáll.";

// The child of one fetch. Leaving its scope, by any way, runs the cleanup: the slot forgets
// the child, its input is closed, it is asked to terminate, killed after a second if need be,
// reaped, and its output is closed.
class RunningChild {
  public:
    RunningChild(ChildSlot& slot, std::shared_ptr<ChildProcess> process);
    ~RunningChild();
    RunningChild(RunningChild&& other) noexcept;
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;
    RunningChild& operator=(RunningChild&&) = delete;

    ChildProcess& operator*() const { return *process_; }
    ChildProcess* operator->() const { return process_.get(); }

  private:
    ChildSlot* slot_;
    std::shared_ptr<ChildProcess> process_;
};

class ChildSlot {
  public:
    static constexpr Milliseconds kGrace{1000};

    // Starts a child unless stop() has been called. Throws UsageError "Az alkalmazás leáll."
    // when stopping, and the launch error unchanged when the child cannot be started.
    RunningChild launch(const ChildSpec& spec);

    // Marks the slot as stopping for good and ends the running child, if any.
    void stop();
    bool stopping();

  private:
    friend class RunningChild;
    void release(const ChildProcess* process);

    std::mutex lock_;
    std::shared_ptr<ChildProcess> active_;
    bool stopping_ = false;
};

}  // namespace omrivi::platform
