/*
 * Sets the window properties and environment that the layer-shell plugin reads. offerLayerShell
 * has to run before the application object exists, so that Qt picks the plugin. anchorAsLayer and
 * anchorAsWindow set or clear the request before the next showing, and isLayerSurface reads back
 * the plugin's active mark.
 */
#include "platform/layer_shell/layer_panel.hpp"

#include <QCoreApplication>
#include <QVariant>
#include <QWindow>

namespace omrivi::platform::layer_shell {

void offerLayerShell(const QString& pluginFolder) {
    // Off Wayland, or when the user already named an integration, nothing is changed.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        !qEnvironmentVariableIsEmpty("QT_WAYLAND_SHELL_INTEGRATION"))
        return;
    qputenv("QT_WAYLAND_SHELL_INTEGRATION", QByteArray(kPluginKey) + ";xdg-shell");
    QCoreApplication::addLibraryPath(pluginFolder);
}

void anchorAsLayer(QWindow& window, Qt::Edges edges, int margin) {
    window.setProperty(kAnchorsProperty, int(edges));
    window.setProperty(kMarginProperty, margin);
}

void anchorAsWindow(QWindow& window) {
    // The active mark is cleared too, so isLayerSurface turns false at once.
    window.setProperty(kAnchorsProperty, QVariant());
    window.setProperty(kMarginProperty, QVariant());
    window.setProperty(kActiveProperty, QVariant());
}

bool isLayerSurface(const QWindow& window) {
    return window.isVisible() && window.property(kAnchorsProperty).isValid() &&
           window.property(kActiveProperty).toBool();
}

}  // namespace omrivi::platform::layer_shell
