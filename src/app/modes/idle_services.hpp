#pragma once

// Stand-ins for a model that only shows data someone else put in it (the self-check, the
// panel preview): a scheduler that never runs anything and a login item that leaves the
// user's autostart entry alone.

#include <memory>

#include "platform/login_item.hpp"
#include "platform/scheduler.hpp"

namespace omrivi::app {

// Timers never fire and queues run nothing: nothing is refreshed.
class IdleScheduler : public platform::Scheduler {
  public:
    std::unique_ptr<platform::Timer> schedule(platform::Seconds, platform::Seconds,
                                              std::function<void()>) override {
        return std::make_unique<platform::Timer>();
    }
    void submit(const std::string&, std::function<platform::MainThreadWork()>) override {}
};

// Start at login, left alone: the user's autostart entry is neither read nor written.
class IdleLoginItem : public platform::LoginItem {
  public:
    platform::LoginStatus status() const override { return platform::LoginStatus::notRegistered; }
    void enable() override {}
    void disable() override {}
};

}  // namespace omrivi::app
