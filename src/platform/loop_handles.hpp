#pragma once

// Socket notifiers and timers owned by plain objects on the event loop. A notifier or timer may
// be the one whose signal is running when its owner lets it go: it goes once control is back in
// the loop, a notifier silenced at once. Each has a parent that deletes it at the latest, should
// the loop never run again.

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

namespace omrivi::platform {

struct LaterDeleter {
    void operator()(QSocketNotifier* notifier) const {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    void operator()(QTimer* timer) const {
        timer->stop();
        timer->deleteLater();
    }
};
using Notifier = std::unique_ptr<QSocketNotifier, LaterDeleter>;
using Timer = std::unique_ptr<QTimer, LaterDeleter>;

// Calls `handler` whenever `descriptor` is readable.
template <typename Handler>
Notifier readable(int descriptor, QObject& parent, Handler handler) {
    Notifier notifier(new QSocketNotifier(descriptor, QSocketNotifier::Read, &parent));
    QObject::connect(notifier.get(), &QSocketNotifier::activated, handler);
    return notifier;
}

// Calls `handler` once, `wait` from now.
template <typename Duration, typename Handler>
Timer afterWait(Duration wait, QObject& parent, Handler handler) {
    Timer timer(new QTimer(&parent));
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, handler);
    timer->start(wait);
    return timer;
}

}  // namespace omrivi::platform
