#pragma once

// The panel as a layer surface, and its menus and tooltips as xdg popups parented to it.

#include <QtWaylandClient/private/qwaylandshellsurface_p.h>
#include <QtWaylandClient/private/qwaylandwindow_p.h>

#include <QRegion>
#include <QSize>
#include <cstdint>
#include <memory>

#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"
// The layer-shell protocol names a request's argument `namespace`.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

namespace omrivi::platform::layer_shell {

struct LayerGlobals {
    zwlr_layer_shell_v1* layerShell = nullptr;
    uint32_t layerShellVersion = 0;
    xdg_wm_base* wmBase = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wp_viewporter* viewporter = nullptr;  // may be missing: the catcher's buffer is then full-size
};

// A click outside the panel, wherever it lands, must hide it; a compositor need not take the
// keyboard from a layer surface when the user clicks another window (sway 1.7 does not), so
// the panel would never hear of it. While the panel shows, a transparent layer surface under it
// covers the rest of the screen's usable area (not the bars) and takes such a click.
class OutsideClicks {
  public:
    OutsideClicks(const LayerGlobals& globals, wl_output* output, QWindow* panel);
    ~OutsideClicks();
    OutsideClicks(const OutsideClicks&) = delete;
    OutsideClicks& operator=(const OutsideClicks&) = delete;

  private:
    static void configure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t width,
                          uint32_t height);
    static void closed(void*, zwlr_layer_surface_v1*) {}
    static void enter(void* data, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t,
                      wl_fixed_t);
    static void leave(void* data, wl_pointer*, uint32_t, wl_surface*);
    static void button(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state);
    void attachTransparentBuffer(int width, int height);

    const LayerGlobals& globals_;
    QWindow* panel_;
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    wl_buffer* buffer_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    bool pointerInside_ = false;
};

// What both kinds share: the compositor's first configure is the expose, later ones are applied
// when Qt is not painting; the window counts as exposed only once configured.
class ConfiguredSurface : public QtWaylandClient::QWaylandShellSurface {
  public:
    using QWaylandShellSurface::QWaylandShellSurface;

    bool isExposed() const override { return configured_; }
    bool handleExpose(const QRegion& region) override;
    void applyConfigure() override;

  protected:
    void configured(uint32_t serial, QSize size);
    virtual void acknowledge(uint32_t serial) = 0;

  private:
    bool configured_ = false;
    uint32_t pendingSerial_ = 0;
    uint32_t appliedSerial_ = 0;
    QSize pendingSize_;
    QRegion exposeRegion_;
};

class PanelLayerSurface final : public ConfiguredSurface {
  public:
    PanelLayerSurface(const LayerGlobals& globals, QtWaylandClient::QWaylandWindow* window);
    ~PanelLayerSurface() override;

    // The layer surface behind a window, or null.
    static PanelLayerSurface* of(QWindow* window);

    zwlr_layer_surface_v1* layer() const { return layer_; }
    void setWindowGeometry(const QRect& rect) override;
    bool requestActivate() override { return true; }

  private:
    void acknowledge(uint32_t serial) override;
    static void configure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t width,
                          uint32_t height);
    static void closed(void* data, zwlr_layer_surface_v1*);

    QWindow* qwindow_;
    zwlr_layer_surface_v1* layer_ = nullptr;
    QSize size_;
    std::unique_ptr<OutsideClicks> outside_;
};

class PanelPopup final : public ConfiguredSurface {
  public:
    PanelPopup(const LayerGlobals& globals, PanelLayerSurface& parent,
               QtWaylandClient::QWaylandWindow* window);
    ~PanelPopup() override;

  private:
    void acknowledge(uint32_t serial) override;
    static void surfaceConfigure(void* data, xdg_surface*, uint32_t serial);
    static void popupConfigure(void* data, xdg_popup*, int32_t x, int32_t y, int32_t width,
                               int32_t height);
    static void popupDone(void* data, xdg_popup*);
    static void repositioned(void*, xdg_popup*, uint32_t);

    xdg_surface* surface_ = nullptr;
    xdg_popup* popup_ = nullptr;
    QSize size_;
};

}  // namespace omrivi::platform::layer_shell
