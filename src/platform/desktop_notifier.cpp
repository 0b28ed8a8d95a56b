#include "platform/desktop_notifier.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <deque>

namespace omrivi::platform {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kConnectionName = "omrivi-notifications";
constexpr const char* kApplicationName = "Omrivi";

constexpr const char* kNoBus = "Nincs D-Bus munkamenet-busz: az értesítések nem jelennek meg.";

std::string serviceProblem(const QDBusError& error) {
    return "Az értesítési szolgáltatás nem érhető el (" + error.name().toStdString() +
           "): az értesítések nem jelennek meg.";
}

// A service that shows markup in the body would take "<" and "&" in a text as markup.
QString escapedMarkup(const std::string& text) {
    QString escaped;
    for (const QChar character : QString::fromStdString(text)) {
        if (character == u'&')
            escaped += QStringLiteral("&amp;");
        else if (character == u'<')
            escaped += QStringLiteral("&lt;");
        else if (character == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += character;
    }
    return escaped;
}

}  // namespace

class NotificationLink : public QObject {
  public:
    explicit NotificationLink(DesktopNotifier::Options options) : options_(std::move(options)) {}

    ~NotificationLink() override {
        if (!options_.busAddress.empty())
            QDBusConnection::disconnectFromBus(kConnectionName);
    }

    void send(const DesktopNotification& notification, Taken taken) {
        if (!connected()) {
            setProblem(kNoBus);
            taken(false);
            return;
        }
        waiting_.push_back({notification, std::move(taken)});
        while (waiting_.size() > DesktopNotifier::kMaxWaiting) {
            const Taken dropped = std::move(waiting_.front().taken);
            waiting_.pop_front();
            dropped(false);
        }
        if (capabilities_ == Capabilities::unknown)
            askCapabilities();
        else if (capabilities_ != Capabilities::asking)
            flush();
    }

    const std::optional<std::string>& problem() const { return problem_; }

  private:
    enum class Capabilities { unknown, asking, plain, markup };

    struct Waiting {
        DesktopNotification notification;
        Taken taken;
    };

    bool connected() {
        if (!bus_) {
            bus_ = options_.busAddress.empty()
                       ? QDBusConnection::sessionBus()
                       : QDBusConnection::connectToBus(QString::fromStdString(options_.busAddress),
                                                       kConnectionName);
            if (bus_->isConnected())
                followService();
        }
        return bus_->isConnected();
    }

    // A service that appears (late, or again after it ended) may be another one: its
    // capabilities are asked afresh.
    void followService() {
        auto* watcher = new QDBusServiceWatcher(QString::fromLatin1(kService), *bus_,
                                                QDBusServiceWatcher::WatchForRegistration, this);
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
            if (capabilities_ != Capabilities::asking)
                capabilities_ = Capabilities::unknown;
            if (options_.onServiceAppeared)
                options_.onServiceAppeared();
        });
    }

    // Answers every notification still waiting: the service did not take them.
    void refuseWaiting() {
        std::deque<Waiting> refused;
        refused.swap(waiting_);
        for (auto& entry : refused)
            entry.taken(false);
    }

    QDBusPendingCallWatcher* call(const QString& method, const QVariantList& arguments) {
        auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
        message.setArguments(arguments);
        const int timeout = static_cast<int>(options_.timeout.count());
        return new QDBusPendingCallWatcher(bus_->asyncCall(message, timeout), this);
    }

    // Whether the service shows markup decides how the texts go; the service may also be
    // started by this first call (bus activation).
    void askCapabilities() {
        capabilities_ = Capabilities::asking;
        auto* watcher = call(QStringLiteral("GetCapabilities"), {});
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* finished) {
                    finished->deleteLater();
                    const QDBusPendingReply<QStringList> reply = *finished;
                    if (reply.isError()) {
                        // Asked again with the next notification: the service may come later.
                        capabilities_ = Capabilities::unknown;
                        setProblem(serviceProblem(reply.error()));
                        refuseWaiting();
                        return;
                    }
                    capabilities_ = reply.value().contains(QStringLiteral("body-markup"))
                                        ? Capabilities::markup
                                        : Capabilities::plain;
                    flush();
                });
    }

    void flush() {
        while (!waiting_.empty()) {
            const DesktopNotification notification = std::move(waiting_.front().notification);
            Taken taken = std::move(waiting_.front().taken);
            waiting_.pop_front();
            const QString body = capabilities_ == Capabilities::markup
                                     ? escapedMarkup(notification.body)
                                     : QString::fromStdString(notification.body);
            auto* watcher = call(QStringLiteral("Notify"),
                                 {QString::fromLatin1(kApplicationName), 0u, QString(),
                                  QString::fromStdString(notification.title), body, QStringList(),
                                  QVariantMap(), -1});
            connect(watcher, &QDBusPendingCallWatcher::finished, this,
                    [this, taken = std::move(taken)](QDBusPendingCallWatcher* finished) {
                        finished->deleteLater();
                        const QDBusPendingReply<uint> reply = *finished;
                        if (reply.isError()) {
                            capabilities_ = Capabilities::unknown;
                            setProblem(serviceProblem(reply.error()));
                        } else {
                            setProblem(std::nullopt);
                        }
                        taken(!reply.isError());
                    });
        }
    }

    void setProblem(std::optional<std::string> problem) {
        if (problem == problem_)
            return;
        problem_ = std::move(problem);
        if (options_.onProblem)
            options_.onProblem();
    }

    DesktopNotifier::Options options_;
    std::optional<QDBusConnection> bus_;
    Capabilities capabilities_ = Capabilities::unknown;
    std::deque<Waiting> waiting_;
    std::optional<std::string> problem_;
};

DesktopNotifier::DesktopNotifier() : DesktopNotifier(Options{}) {}

DesktopNotifier::DesktopNotifier(Options options)
    : link_(std::make_unique<NotificationLink>(std::move(options))) {}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::send(const DesktopNotification& notification, Taken taken) {
    link_->send(notification, std::move(taken));
}

std::optional<std::string> DesktopNotifier::problem() const {
    return link_->problem();
}

}  // namespace omrivi::platform
