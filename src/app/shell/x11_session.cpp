#include "app/shell/x11_session.hpp"

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace omrivi::app::X11 {
namespace {

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name, bool onlyIfExists) {
    const auto cookie = xcb_intern_atom(connection, onlyIfExists,
                                        static_cast<std::uint16_t>(name.size()), name.data());
    const Owned<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(connection, cookie, nullptr),
                                              &std::free);
    return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

xcb_connection_t* connection() {
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t existingAtom(xcb_connection_t* connection, std::string_view name) {
    return internAtom(connection, name, true);
}

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name) {
    return internAtom(connection, name, false);
}

bool minimised(xcb_window_t window) {
    constexpr std::uint32_t iconic = 3;
    xcb_connection_t* server = connection();
    const xcb_atom_t wmState =
        server ? existingAtom(server, "WM_STATE") : xcb_atom_t{XCB_ATOM_NONE};
    if (wmState == XCB_ATOM_NONE)
        return false;
    const Owned<xcb_get_property_reply_t> state(
        xcb_get_property_reply(
            server, xcb_get_property(server, false, window, wmState, wmState, 0, 1), nullptr),
        &std::free);
    return state && xcb_get_property_value_length(state.get()) >= 4 &&
           *static_cast<const std::uint32_t*>(xcb_get_property_value(state.get())) == iconic;
}

}  // namespace omrivi::app::X11
