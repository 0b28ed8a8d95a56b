#include "app/shell/tray_hosts.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QVariant>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/shell/x11_session.hpp"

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
    xcb_connection_t* connection = X11::connection();
    if (!connection)
        return false;
    const xcb_atom_t selection =
        X11::existingAtom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber()));
    if (selection == XCB_ATOM_NONE)
        return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection),
                                      nullptr),
        &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

}  // namespace omrivi::app::TrayHosts
