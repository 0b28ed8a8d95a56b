#include "app/shell/tray_hosts.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/shell/x11_session.hpp"

namespace omrivi::app {
namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr int kBusTimeoutMs = 500;
// Only for a tray that announces nothing: every host known to us announces itself.
constexpr int kFallbackLookMs = 30'000;

// The screen number of the DISPLAY name ("host:display.screen"), 0 when it names none.
int screenNumber() {
    const char* display = std::getenv("DISPLAY");
    if (!display)
        return 0;
    const std::string name = display;
    const auto colon = name.rfind(':');
    const auto dot = name.find('.', colon == std::string::npos ? 0 : colon);
    return dot == std::string::npos ? 0 : std::atoi(name.c_str() + dot + 1);
}

QDBusMessage hostQuestion() {
    QDBusMessage question = QDBusMessage::createMethodCall(
        kWatcher, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    question << QString::fromLatin1(kWatcher) << QStringLiteral("IsStatusNotifierHostRegistered");
    return question;
}

}  // namespace

TrayHosts::TrayHosts() : fallback_(std::make_unique<QTimer>()) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // A watcher may take its name before its host registers (waybar does): its name starts
        // a question, and the host's own signal answers it too.
        watcherName_ = std::make_unique<QDBusServiceWatcher>(
            kWatcher, bus, QDBusServiceWatcher::WatchForRegistration);
        connect(watcherName_.get(), &QDBusServiceWatcher::serviceRegistered, this,
                &TrayHosts::askWatcher);
        bus.connect(kWatcher, kWatcherPath, kWatcher,
                    QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
        if (bus.interface() && bus.interface()->isServiceRegistered(kWatcher).value()) {
            const QDBusReply<QDBusVariant> host =
                bus.call(hostQuestion(), QDBus::Block, kBusTimeoutMs);
            statusNotifier_ = host.isValid() && host.value().variant().toBool();
        }
    }
    if (xcb_connection_t* connection = X11::connection()) {
        managerAtom_ = X11::atom(connection, "MANAGER");
        selectionAtom_ =
            X11::atom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber()));
        QCoreApplication::instance()->installNativeEventFilter(this);
        lookForXembedTray();
    }
    fallback_->setInterval(kFallbackLookMs);
    connect(fallback_.get(), &QTimer::timeout, this, [this] {
        askWatcher();
        lookForXembedTray();
    });
    if (!present())
        fallback_->start();
}

TrayHosts::~TrayHosts() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void TrayHosts::askWatcher() {
    if (statusNotifier_)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(hostQuestion(), kBusTimeoutMs), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<QDBusVariant> host = *call;
                call->deleteLater();
                if (host.isValid() && host.value().variant().toBool())
                    hostRegistered();
            });
}

void TrayHosts::hostRegistered() {
    const bool wasPresent = present();
    statusNotifier_ = true;
    settle(wasPresent);
}

void TrayHosts::lookForXembedTray() {
    xcb_connection_t* connection = X11::connection();
    if (xembed_ || !connection || selectionAtom_ == XCB_ATOM_NONE)
        return;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection,
                                      xcb_get_selection_owner(connection, selectionAtom_), nullptr),
        &std::free);
    const bool wasPresent = present();
    xembed_ = owner && owner->owner != XCB_WINDOW_NONE;
    settle(wasPresent);
}

void TrayHosts::settle(bool wasPresent) {
    if (wasPresent || !present())
        return;
    fallback_->stop();
    emit appeared();
}

// A new tray manager tells every client through a MANAGER message on the root window, whose
// structure events Qt already selects (for its own XEmbed icons). The shell makes its icon in
// answer, which is no work for the middle of Qt's event dispatch: it comes next in the loop.
bool TrayHosts::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (xembed_ || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (client->type == managerAtom_ && client->format == 32 &&
        client->data.data32[1] == selectionAtom_)
        QMetaObject::invokeMethod(this, &TrayHosts::lookForXembedTray, Qt::QueuedConnection);
    return false;
}

}  // namespace omrivi::app
