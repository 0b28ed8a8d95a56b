#pragma once

// What the application and its layer-shell plugin agree on. On a Wayland compositor with
// wlr-layer-shell, a window carrying the anchors property becomes a layer surface on the top
// layer: anchored to those screen edges, `margin` points from them, outside other surfaces'
// exclusive zones (the bar's), with keyboard focus on demand. The plugin marks a window it
// made a layer surface with the active property. Everything else stays an xdg-shell window.

#include <QString>
#include <Qt>

class QWindow;

namespace omrivi::platform::layer_shell {

inline constexpr char kPluginKey[] = "omrivi-layer-shell";
inline constexpr char kAnchorsProperty[] = "omriviLayerAnchors";  // int, Qt::Edges
inline constexpr char kMarginProperty[] = "omriviLayerMargin";    // int, points
inline constexpr char kActiveProperty[] = "omriviLayerActive";    // bool, set by the plugin

// Before the application object exists: on Wayland, unless the user chose a shell integration,
// try the plugin in `pluginFolder`/wayland-shell-integration first and xdg-shell after it.
void offerLayerShell(const QString& pluginFolder);

// Asks for the next showing of `window` as a layer surface, or as an ordinary window.
void anchorAsLayer(QWindow& window, Qt::Edges edges, int margin);
void anchorAsWindow(QWindow& window);

// Whether `window` is shown as a layer surface now.
bool isLayerSurface(const QWindow& window);

}  // namespace omrivi::platform::layer_shell
