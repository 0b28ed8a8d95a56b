#pragma once

// Whether the desktop has a tray to show an icon in, found out without asking Qt: Qt decides
// once per process whether to use the StatusNotifierItem protocol and never asks again, so an
// icon made before a late tray host appeared (a login race) would stay invisible. The shell
// makes its icon only once one of these answers yes.

namespace omrivi::app::TrayHosts {

// A StatusNotifierWatcher on the session bus that reports a host (KDE, GNOME's AppIndicator
// extension, waybar, ...).
bool statusNotifierHost();
// An X11 tray manager owning the screen's _NET_SYSTEM_TRAY selection (XEmbed trays).
bool xembedTray();

inline bool any() {
    return statusNotifierHost() || xembedTray();
}

}  // namespace omrivi::app::TrayHosts
