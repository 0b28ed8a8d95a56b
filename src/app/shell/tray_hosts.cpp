#include "app/shell/tray_hosts.hpp"

#include <xcb/xcb.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QGuiApplication>
#include <QVariant>
#include <cstdlib>
#include <memory>
#include <string>

namespace omrivi::app::TrayHosts {
namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr int kBusTimeoutMs = 500;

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

}  // namespace

bool statusNotifierHost() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(kWatcher).value())
        return false;
    QDBusInterface watcher(kWatcher, "/StatusNotifierWatcher", kWatcher, bus);
    watcher.setTimeout(kBusTimeoutMs);
    return watcher.property("IsStatusNotifierHostRegistered").toBool();
}

bool xembedTray() {
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber());
    const auto atomCookie =
        xcb_intern_atom(connection, true, static_cast<std::uint16_t>(name.size()), name.c_str());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom),
                                      nullptr),
        &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

}  // namespace omrivi::app::TrayHosts
