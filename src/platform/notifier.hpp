#pragma once

// Desktop notifications behind one small interface, so that the model decides what to announce
// without knowing how a desktop shows it.

#include <functional>
#include <optional>
#include <string>

namespace omrivi::platform {

struct DesktopNotification {
    std::string title;  // one line
    std::string body;   // plain text; may hold line breaks
};

// Whether the desktop took a notification to show (it gave the notification an id).
using Taken = std::function<void(bool taken)>;

class Notifier {
  public:
    virtual ~Notifier() = default;
    // Hands the notification to the desktop without waiting for it; never fails. `taken` is
    // called once, on the main thread, with the desktop's answer; false also where the desktop
    // shows none or did not answer in time. It may be called before send() returns.
    virtual void send(const DesktopNotification& notification, Taken taken) = 0;
    // One line on why notifications are not shown; none while nothing is known to be wrong.
    virtual std::optional<std::string> problem() const = 0;
};

}  // namespace omrivi::platform
