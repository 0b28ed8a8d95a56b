#pragma once

// Desktop notifications behind one small interface, so that the model decides what to announce
// without knowing how a desktop shows it.

#include <optional>
#include <string>

namespace omrivi::platform {

struct DesktopNotification {
    std::string title;  // one line
    std::string body;   // plain text; may hold line breaks
};

class Notifier {
  public:
    virtual ~Notifier() = default;
    // Hands the notification to the desktop without waiting for it; never fails. Where the
    // desktop shows none, nothing happens.
    virtual void send(const DesktopNotification& notification) = 0;
    // One line on why notifications are not shown; none while nothing is known to be wrong.
    virtual std::optional<std::string> problem() const = 0;
};

}  // namespace omrivi::platform
