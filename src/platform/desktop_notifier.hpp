#pragma once

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications) on the session bus. Every call is asynchronous and bounded
// in time, so a service that hangs never holds up the event loop; with no bus or no service
// nothing is shown and nothing fails, and problem() says why in one line. A notification is
// taken once the service answered with its id; the service's name appearing on the bus (a
// service that starts late, or again) is reported, so that what it missed can be sent again.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/notifier.hpp"

namespace omrivi::platform {

class NotificationLink;

class DesktopNotifier : public Notifier {
  public:
    // How long one call to the service may take before it counts as failed.
    static constexpr std::chrono::milliseconds kCallTimeout{5000};
    // Notifications that wait for the service's first answer; beyond this the oldest go.
    static constexpr std::size_t kMaxWaiting = 16;

    struct Options {
        std::string busAddress;  // empty: the session bus
        std::chrono::milliseconds timeout = kCallTimeout;
        // Called on the main thread whenever problem() changes.
        std::function<void()> onProblem;
        // Called on the main thread when the service's name gets an owner on the bus, once the
        // bus has been reached.
        std::function<void()> onServiceAppeared;
    };

    // Create on the main thread once the Q(Core)Application exists; the bus is first reached
    // by the first notification.
    DesktopNotifier();
    explicit DesktopNotifier(Options options);
    ~DesktopNotifier() override;
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    void send(const DesktopNotification& notification, Taken taken) override;
    std::optional<std::string> problem() const override;

  private:
    std::unique_ptr<NotificationLink> link_;
};

}  // namespace omrivi::platform
