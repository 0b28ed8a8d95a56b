#include "support/private_bus.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QThread>
#include <QVariantMap>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace omrivi::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// Connection names are per process; every object here takes one of its own.
std::string freshConnectionName(const char* kind) {
    static std::atomic<int> counter = 0;
    return std::string("omrivi-test-") + kind + "-" + std::to_string(++counter);
}

}  // namespace

QCoreApplication& qtApplication() {
    static int argc = 1;
    static char name[] = "omrivi-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    qtApplication();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

PrivateBus::PrivateBus() : connectionName_(freshConnectionName("bus")) {
    qtApplication();
    platform::ChildSpec spec;
    spec.executable = "/usr/bin/dbus-daemon";
    spec.arguments = {"--session", "--nofork", "--print-address=1"};
    daemon_ = std::make_unique<platform::ChildProcess>(spec);
    std::string output;
    while (output.find('\n') == std::string::npos &&
           daemon_->readOutput(output, 4096, 10000ms) == platform::ReadStatus::data) {
    }
    if (output.find('\n') == std::string::npos)
        throw std::runtime_error("dbus-daemon gave no address");
    address_ = output.substr(0, output.find('\n'));
}

PrivateBus::~PrivateBus() {
    QDBusConnection::disconnectFromBus(QString::fromStdString(connectionName_));
    daemon_->end(1000ms);
}

QDBusConnection PrivateBus::connection() const {
    auto bus = QDBusConnection::connectToBus(QString::fromStdString(address_),
                                             QString::fromStdString(connectionName_));
    if (!bus.isConnected())
        throw std::runtime_error("the private bus cannot be reached");
    return bus;
}

void PrivateBus::standInForLogind() {
    if (!connection().registerService("org.freedesktop.login1"))
        throw std::runtime_error("org.freedesktop.login1 could not be taken");
}

void PrivateBus::announceSleep(bool starting) {
    standInForLogind();
    auto bus = connection();
    auto signal = QDBusMessage::createSignal("/org/freedesktop/login1",
                                             "org.freedesktop.login1.Manager", "PrepareForSleep");
    signal << starting;
    if (!bus.send(signal))
        throw std::runtime_error("PrepareForSleep could not be sent");
}

std::vector<std::string> PrivateBus::otherConnections() const {
    auto bus = connection();
    std::vector<std::string> names;
    const auto reply = bus.interface()->registeredServiceNames();
    for (const QString& name : reply.value())
        if (name.startsWith(u':') && name != bus.baseService())
            names.push_back(name.toStdString());
    return names;
}

// What the service saw, shared between its thread and the test.
struct StandInRecord {
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::vector<ReceivedNotification> received;
    int capabilityQuestions = 0;
    std::vector<QDBusMessage> unanswered;  // held so that they stay unanswered
};

class StandInService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    StandInService(NotificationServiceStandIn::Behaviour behaviour,
                   std::shared_ptr<StandInRecord> shared)
        : behaviour_(std::move(behaviour)), shared_(std::move(shared)) {}

  public slots:
    QStringList GetCapabilities() {
        {
            std::lock_guard guard(shared_->mutex);
            ++shared_->capabilityQuestions;
        }
        holdUnanswered();
        return behaviour_.capabilities;
    }

    uint Notify(const QString& application, uint, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap&, int) {
        {
            std::lock_guard guard(shared_->mutex);
            shared_->received.push_back({application.toStdString(), summary.toStdString(),
                                         body.toStdString(), message().service().toStdString()});
        }
        shared_->arrived.notify_all();
        holdUnanswered();
        return ++lastId_;
    }

    void CloseNotification(uint) {}

    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("Omrivi tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("stand-in");
    }

  private:
    void holdUnanswered() {
        if (behaviour_.answers)
            return;
        setDelayedReply(true);
        std::lock_guard guard(shared_->mutex);
        shared_->unanswered.push_back(message());
    }

    NotificationServiceStandIn::Behaviour behaviour_;
    std::shared_ptr<StandInRecord> shared_;
    uint lastId_ = 0;
};

NotificationServiceStandIn::NotificationServiceStandIn(const std::string& busAddress,
                                                       Behaviour behaviour)
    : shared_(std::make_shared<StandInRecord>()),
      thread_(std::make_unique<QThread>()),
      connectionName_(freshConnectionName("notifications")) {
    qtApplication();
    service_ = new StandInService(std::move(behaviour), shared_);
    service_->moveToThread(thread_.get());
    thread_->start();
    bool registered = false;
    QMetaObject::invokeMethod(
        service_,
        [&] {
            auto bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress),
                                                     QString::fromStdString(connectionName_));
            registered = bus.isConnected() &&
                         bus.registerObject(kPath, service_, QDBusConnection::ExportAllSlots) &&
                         bus.registerService(kService);
        },
        Qt::BlockingQueuedConnection);
    if (!registered) {
        stop();
        throw std::runtime_error("the notification service stand-in could not register");
    }
}

NotificationServiceStandIn::~NotificationServiceStandIn() {
    stop();
}

void NotificationServiceStandIn::stop() {
    if (!service_)
        return;
    QMetaObject::invokeMethod(
        service_,
        [this] {
            QDBusConnection::disconnectFromBus(QString::fromStdString(connectionName_));
            delete service_;
        },
        Qt::BlockingQueuedConnection);
    service_ = nullptr;
    thread_->quit();
    thread_->wait();
}

std::vector<ReceivedNotification> NotificationServiceStandIn::received() const {
    std::lock_guard guard(shared_->mutex);
    return shared_->received;
}

bool NotificationServiceStandIn::waitFor(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(shared_->mutex);
    return shared_->arrived.wait_for(lock, limit,
                                     [&] { return shared_->received.size() >= count; });
}

int NotificationServiceStandIn::capabilityQuestions() const {
    std::lock_guard guard(shared_->mutex);
    return shared_->capabilityQuestions;
}

}  // namespace omrivi::testing

#include "private_bus.moc"
