// A Qt Wayland shell integration that makes the panel a wlr-layer-shell surface and its popups
// xdg popups parented to it; every other window goes to Qt's own xdg-shell integration. Where
// the compositor has no layer shell, initialising fails and Qt falls back to xdg-shell itself.

#include "layer_panel.hpp"
#include "layer_surfaces.hpp"

#include <QtWaylandClient/private/qwaylandshellintegration_p.h>
#include <QtWaylandClient/private/qwaylandshellintegrationfactory_p.h>
#include <QtWaylandClient/private/qwaylandshellintegrationplugin_p.h>

#include <qpa/qplatformnativeinterface.h>
#include <QGuiApplication>
#include <algorithm>
#include <memory>
#include <string_view>

namespace omrivi::platform::layer_shell {
namespace {

using QtWaylandClient::QWaylandDisplay;
using QtWaylandClient::QWaylandShellIntegration;
using QtWaylandClient::QWaylandShellSurface;
using QtWaylandClient::QWaylandWindow;

// Answers each ping on the xdg_wm_base bound here with the same serial, as the protocol requires
// of a live client.
void pong(void*, xdg_wm_base* base, uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener kWmBaseListener{pong};

class LayerShellIntegration final : public QWaylandShellIntegration {
  public:
    // Each global is checked because any of them may be missing: the compositor may lack it, or
    // binding may have stopped early.
    ~LayerShellIntegration() override {
        if (globals_.layerShell)
            zwlr_layer_shell_v1_destroy(globals_.layerShell);
        if (globals_.wmBase)
            xdg_wm_base_destroy(globals_.wmBase);
        if (globals_.viewporter)
            wp_viewporter_destroy(globals_.viewporter);
        if (globals_.shm)
            wl_shm_destroy(globals_.shm);
        if (globals_.compositor)
            wl_compositor_destroy(globals_.compositor);
    }

    // Returning false lets Qt go on to the next integration named in the variable.
    bool initialize(QWaylandDisplay* display) override {
        // Qt reads the variable once; the children this program starts should not see it.
        if (qgetenv("QT_WAYLAND_SHELL_INTEGRATION").startsWith(kPluginKey))
            qunsetenv("QT_WAYLAND_SHELL_INTEGRATION");
        auto* native = QGuiApplication::platformNativeInterface();
        auto* wl = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
        if (!wl || !bindGlobals(wl))
            return false;
        // Non-panel windows are handed to a separate xdg-shell integration made through Qt's
        // factory; if that cannot be made, the whole integration fails.
        xdg_.reset(QtWaylandClient::QWaylandShellIntegrationFactory::create("xdg-shell", display));
        return xdg_ != nullptr;
    }

    // The choice goes in this order: an anchors property wins; then a popup or tooltip whose
    // transient parent is a live panel layer surface; everything else, including popups of
    // ordinary windows, goes to xdg-shell.
    QWaylandShellSurface* createShellSurface(QWaylandWindow* window) override {
        QWindow* qwindow = window->window();
        if (qwindow->property(kAnchorsProperty).isValid())
            return new PanelLayerSurface(globals_, window);
        const auto type = qwindow->type();
        if (type == Qt::Popup || type == Qt::ToolTip) {
            if (auto* parent = PanelLayerSurface::of(qwindow->transientParent()))
                return new PanelPopup(globals_, *parent, window);
        }
        return xdg_->createShellSurface(window);
    }

    // Native resources come from the xdg-shell integration for every window, panels included.
    void* nativeResourceForWindow(const QByteArray& resource, QWindow* window) override {
        return xdg_->nativeResourceForWindow(resource, window);
    }

  private:
    // Runs on the private queue for each global announced. It binds the interfaces it knows and
    // ignores the rest. Layer shell is capped at version 4, which on-demand keyboard interactivity
    // needs: a compositor offering 5 is bound at 4 and one offering 3 at 3. The version is kept
    // for that check later.
    static void announce(void* data, wl_registry* registry, uint32_t name, const char* interface,
                         uint32_t version) {
        auto& globals = *static_cast<LayerGlobals*>(data);
        const std::string_view which = interface;
        if (which == zwlr_layer_shell_v1_interface.name) {
            globals.layerShellVersion = std::min<uint32_t>(version, 4);
            globals.layerShell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(
                registry, name, &zwlr_layer_shell_v1_interface, globals.layerShellVersion));
        } else if (which == xdg_wm_base_interface.name) {
            globals.wmBase = static_cast<xdg_wm_base*>(
                wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        } else if (which == wl_compositor_interface.name) {
            globals.compositor = static_cast<wl_compositor*>(
                wl_registry_bind(registry, name, &wl_compositor_interface, 1));
        } else if (which == wl_shm_interface.name) {
            globals.shm =
                static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (which == wp_viewporter_interface.name) {
            globals.viewporter = static_cast<wp_viewporter*>(
                wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
        }
    }
    // Removed globals are ignored; whatever was bound stays until destruction.
    static void withdraw(void*, wl_registry*, uint32_t) {}

    // Looks the globals up on a queue of its own, so that none of Qt's events is dispatched
    // here, then hands the bound objects to the default queue that Qt dispatches.
    bool bindGlobals(wl_display* wl) {
        static const wl_registry_listener listener{announce, withdraw};
        wl_event_queue* queue = wl_display_create_queue(wl);
        auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(wl));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
        wl_registry* registry = wl_display_get_registry(wrapped);
        wl_registry_add_listener(registry, &listener, &globals_);
        // One roundtrip on the private queue delivers every announce before the registry is
        // destroyed.
        wl_display_roundtrip_queue(wl, queue);
        wl_registry_destroy(registry);
        wl_proxy_wrapper_destroy(wrapped);
        // The bound proxies took the wrapper's private queue; a null queue moves them to the
        // default one before the private queue is destroyed, so their events reach Qt's dispatch.
        for (auto* proxy : {reinterpret_cast<wl_proxy*>(globals_.layerShell),
                            reinterpret_cast<wl_proxy*>(globals_.wmBase),
                            reinterpret_cast<wl_proxy*>(globals_.compositor),
                            reinterpret_cast<wl_proxy*>(globals_.shm),
                            reinterpret_cast<wl_proxy*>(globals_.viewporter)})
            if (proxy)
                wl_proxy_set_queue(proxy, nullptr);
        wl_event_queue_destroy(queue);
        // The ping listener is added only after that move, so pings are dispatched on Qt's queue.
        if (globals_.wmBase)
            xdg_wm_base_add_listener(globals_.wmBase, &kWmBaseListener, nullptr);
        // Only layer shell and xdg_wm_base are required here; OutsideClicks checks compositor and
        // shm itself, and viewporter is optional.
        return globals_.layerShell && globals_.wmBase;
    }

    // Surfaces and their click catchers keep a reference to this, so it must outlive each of them.
    LayerGlobals globals_;
    std::unique_ptr<QWaylandShellIntegration> xdg_;
};

}  // namespace

class LayerShellPlugin : public QtWaylandClient::QWaylandShellIntegrationPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QWaylandShellIntegrationFactoryInterface_iid FILE
                      "omrivi-layer-shell.json")
  public:
    // Key and parameters are ignored; each call makes a fresh integration.
    QWaylandShellIntegration* create(const QString&, const QStringList&) override {
        return new LayerShellIntegration;
    }
};

}  // namespace omrivi::platform::layer_shell

#include "layer_shell_plugin.moc"
