#pragma once

// Qt's event loop and a private D-Bus for tests: one QCoreApplication per test process, a
// message bus of the test's own (a real dbus-daemon) with a stand-in for logind's sleep
// signal, and a stand-in for the desktop's notification service.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QStringList>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/child_process.hpp"

class QThread;

namespace omrivi::testing {

// The process's one QCoreApplication, created at the first call.
QCoreApplication& qtApplication();

// Runs the event loop until `done` holds, for at most `limit`; whether it holds.
bool runEventsUntil(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(10));

// A dbus-daemon with the session configuration, ended with the object.
class PrivateBus {
  public:
    // Throws std::runtime_error when the daemon cannot be started or gives no address.
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }

    // Takes the name org.freedesktop.login1, as logind holds it. A program that subscribes to
    // logind's signals before the name has an owner learns of the owner only later; taking it
    // first keeps the first signal from racing that news.
    void standInForLogind();
    // logind's PrepareForSleep(starting), sent as logind sends it: from the owner of
    // org.freedesktop.login1.
    void announceSleep(bool starting);

    // The unique names of the connections on the bus other than the test's own.
    std::vector<std::string> otherConnections() const;

  private:
    QDBusConnection connection() const;

    std::unique_ptr<platform::ChildProcess> daemon_;
    std::string address_;
    std::string connectionName_;
};

struct ReceivedNotification {
    std::string application;
    std::string title;
    std::string body;
    std::string sender;  // the unique name of the connection that sent it

    bool operator==(const ReceivedNotification&) const = default;
};

class StandInService;
struct StandInRecord;

// org.freedesktop.Notifications on a bus, answering from a thread of its own, so that it
// answers while the test waits in any way it likes.
class NotificationServiceStandIn {
  public:
    struct Behaviour {
        QStringList capabilities{QStringLiteral("body")};
        bool answers = true;  // false: takes every call and never answers, like a hung service
    };

    NotificationServiceStandIn(const std::string& busAddress, Behaviour behaviour);
    explicit NotificationServiceStandIn(const std::string& busAddress)
        : NotificationServiceStandIn(busAddress, Behaviour{}) {}
    ~NotificationServiceStandIn();
    NotificationServiceStandIn(const NotificationServiceStandIn&) = delete;
    NotificationServiceStandIn& operator=(const NotificationServiceStandIn&) = delete;

    std::vector<ReceivedNotification> received() const;
    // Waits up to `limit` until at least `count` notifications have arrived.
    bool waitFor(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30));
    // How often the capabilities were asked for.
    int capabilityQuestions() const;

  private:
    void stop();

    std::shared_ptr<StandInRecord> shared_;
    std::unique_ptr<QThread> thread_;
    StandInService* service_ = nullptr;
    std::string connectionName_;
};

}  // namespace omrivi::testing
