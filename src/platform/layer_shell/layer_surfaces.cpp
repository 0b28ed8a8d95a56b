/*
 * Implements the surfaces the plugin creates. ConfiguredSurface holds the configure handshake: the
 * first configure applies the size, acknowledges it and sends Qt the expose it asked for earlier,
 * while later ones wait for Qt. PanelLayerSurface enters itself in a per-process map from QWindow,
 * so that PanelPopup can find its parent. It also owns an OutsideClicks that closes the panel when
 * a press lands elsewhere. Closes caused by compositor events go through the event loop via
 * closeLater.
 */
#include "layer_surfaces.hpp"

#include "layer_panel.hpp"

#include <qpa/qplatformnativeinterface.h>
#include <sys/mman.h>
#include <unistd.h>
#include <QGuiApplication>
#include <QHash>
#include <QMetaObject>
#include <QPointer>

namespace omrivi::platform::layer_shell {
namespace {

using QtWaylandClient::QWaylandWindow;

// Filled in the PanelLayerSurface constructor and emptied in its destructor; of() reads it, so a
// window without a live panel surface maps to null.
QHash<QWindow*, PanelLayerSurface*>& panels() {
    static QHash<QWindow*, PanelLayerSurface*> all;
    return all;
}

void* nativeResource(const char* name) {
    return QGuiApplication::platformNativeInterface()->nativeResourceForIntegration(name);
}

// Maps each Qt edge to its anchor bit: TopEdge|RightEdge gives ANCHOR_TOP|ANCHOR_RIGHT, and no
// edges gives 0.
uint32_t layerAnchors(Qt::Edges edges) {
    uint32_t anchors = 0;
    if (edges & Qt::TopEdge)
        anchors |= ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP;
    if (edges & Qt::BottomEdge)
        anchors |= ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM;
    if (edges & Qt::LeftEdge)
        anchors |= ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT;
    if (edges & Qt::RightEdge)
        anchors |= ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;
    return anchors;
}

// Closes the window from the event loop, not from inside a Wayland event handler.
void closeLater(QWindow* window) {
    // Queued on the window's thread; the QPointer skips the close if the window was deleted before
    // the call runs.
    QMetaObject::invokeMethod(
        window,
        [guard = QPointer<QWindow>(window)] {
            if (guard)
                guard->close();
        },
        Qt::QueuedConnection);
}

}  // namespace

// Until configured, a non-empty expose is stored for configured() to send later and true is
// returned; once configured, or for an empty region, false leaves it to Qt.
bool ConfiguredSurface::handleExpose(const QRegion& region) {
    if (configured_ || region.isEmpty())
        return false;
    exposeRegion_ = region;
    return true;
}

// Every configure records its serial and size. The first is applied at once, and then the expose
// Qt asked for is sent, which makes Qt paint. Later ones go to Qt's applyConfigureWhenPossible,
// which applies them when Qt is not painting.
void ConfiguredSurface::configured(uint32_t serial, QSize size) {
    pendingSerial_ = serial;
    pendingSize_ = size;
    if (configured_) {
        applyConfigureWhenPossible();
        return;
    }
    applyConfigure();
    // With nothing stored, the whole window is exposed: a 300x200 window gets QRect(0, 0, 300,
    // 200).
    QRegion expose = exposeRegion_.isEmpty() ? QRegion(QRect(QPoint(), window()->geometry().size()))
                                             : exposeRegion_;
    exposeRegion_ = QRegion();
    window()->handleExpose(expose);
}

void ConfiguredSurface::applyConfigure() {
    // Skips a serial already applied, but not before the first configure, when the serial may
    // equal the initial appliedSerial_ of 0.
    if (configured_ && pendingSerial_ == appliedSerial_)
        return;
    // An empty size, with 0 on either axis, leaves the window's size as it is.
    if (!pendingSize_.isEmpty())
        resizeFromApplyConfigure(pendingSize_);
    appliedSerial_ = pendingSerial_;
    configured_ = true;
    // The acknowledgement follows the resize, so the acknowledged serial matches what the next
    // commit shows.
    acknowledge(appliedSerial_);
}

PanelLayerSurface::PanelLayerSurface(const LayerGlobals& globals, QWaylandWindow* window)
    : ConfiguredSurface(window),
      qwindow_(window->window()),
      // A zero size is a protocol error for a surface not stretched between two edges, and the
      // compositor would end the whole connection: never less than a pixel.
      size_(qwindow_->size().expandedTo(QSize(1, 1))) {
    static const zwlr_layer_surface_v1_listener listener{configure, closed};
    // No output named: a client cannot tell where the pointer is, the compositor can (sway
    // takes the focused output, which follows the pointer), and it puts both surfaces there.
    wl_output* output = nullptr;
    // Under the panel, over the windows: the layer that catches clicks outside it.
    outside_ = std::make_unique<OutsideClicks>(globals, output, qwindow_);
    layer_ = zwlr_layer_shell_v1_get_layer_surface(globals.layerShell, wlSurface(), output,
                                                   ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "omrivi");
    zwlr_layer_surface_v1_add_listener(layer_, &listener, this);
    const auto edges = Qt::Edges(qwindow_->property(kAnchorsProperty).toInt());
    const int margin = qwindow_->property(kMarginProperty).toInt();
    zwlr_layer_surface_v1_set_anchor(layer_, layerAnchors(edges));
    // The same margin goes on all four sides; the protocol applies it only on anchored edges.
    zwlr_layer_surface_v1_set_margin(layer_, margin, margin, margin, margin);
    zwlr_layer_surface_v1_set_size(layer_, size_.width(), size_.height());
    // On demand: the panel takes the keyboard when shown and gives it up to a click elsewhere.
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layer_, globals.layerShellVersion >= 4
                    ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND
                    : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    panels().insert(qwindow_, this);
    // isLayerSurface reads this mark.
    qwindow_->setProperty(kActiveProperty, true);
}

// Unregisters first so of() cannot return this any more; outside_ is destroyed after this body, as
// a member.
PanelLayerSurface::~PanelLayerSurface() {
    panels().remove(qwindow_);
    zwlr_layer_surface_v1_destroy(layer_);
}

// Builds the catcher. Without a seat, compositor or shm it stops with every handle null, and the
// panel then shows without closing on outside clicks.
OutsideClicks::OutsideClicks(const LayerGlobals& globals, wl_output* output, QWindow* panel)
    : globals_(globals), panel_(panel) {
    static const zwlr_layer_surface_v1_listener layerListener{configure, closed};
    // Every event up to the seat version that Qt binds (7), which is all this header knows.
    static const wl_pointer_listener pointerListener{
        .enter = enter,
        .leave = leave,
        .motion = [](void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {},
        .button = button,
        .axis = [](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {},
        .frame = [](void*, wl_pointer*) {},
        .axis_source = [](void*, wl_pointer*, uint32_t) {},
        .axis_stop = [](void*, wl_pointer*, uint32_t, uint32_t) {},
        .axis_discrete = [](void*, wl_pointer*, uint32_t, int32_t) {},
    };
    auto* seat = static_cast<wl_seat*>(nativeResource("wl_seat"));
    if (!seat || !globals.compositor || !globals.shm)
        return;
    surface_ = wl_compositor_create_surface(globals.compositor);
    layer_ = zwlr_layer_shell_v1_get_layer_surface(globals.layerShell, surface_, output,
                                                   ZWLR_LAYER_SHELL_V1_LAYER_TOP, "omrivi-outside");
    zwlr_layer_surface_v1_add_listener(layer_, &layerListener, this);
    zwlr_layer_surface_v1_set_anchor(
        layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                    ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // With all four anchors, 0 on both axes lets the compositor choose both sizes in configure.
    zwlr_layer_surface_v1_set_size(layer_, 0, 0);
    if (globals.viewporter)
        viewport_ = wp_viewporter_get_viewport(globals.viewporter, surface_);
    // A commit without a buffer, as the protocol requires before the first configure, asks for
    // that configure.
    wl_surface_commit(surface_);
    // A pointer of its own on Qt's seat; it also hears of the client's other surfaces, which is
    // why enter checks which surface it is.
    pointer_ = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(pointer_, &pointerListener, this);
}

// Each handle is checked because the constructor may have stopped early.
OutsideClicks::~OutsideClicks() {
    if (pointer_)
        wl_pointer_release(pointer_);
    if (viewport_)
        wp_viewport_destroy(viewport_);
    if (layer_)
        zwlr_layer_surface_v1_destroy(layer_);
    if (surface_)
        wl_surface_destroy(surface_);
    if (buffer_)
        wl_buffer_destroy(buffer_);
}

// Every configure is acknowledged; 0 on either axis leaves nothing to draw yet. For 1920x1050, a
// viewporter gets a 1x1 buffer scaled to 1920x1050; without one a 1920x1050 buffer is used, with
// stride 7680 and 8,064,000 bytes.
void OutsideClicks::configure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial,
                              uint32_t width, uint32_t height) {
    auto* self = static_cast<OutsideClicks*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    if (width == 0 || height == 0)
        return;
    self->attachTransparentBuffer(int(width), int(height));
}

// One transparent pixel stretched over the area where the compositor has a viewporter; a
// buffer of the area's size (all zero: transparent) otherwise.
void OutsideClicks::attachTransparentBuffer(int width, int height) {
    // side is 1 with a viewporter and 0 without, and 0 means the buffer takes the area's full
    // size.
    const int side = viewport_ ? 1 : 0;
    const int bufferWidth = side ? side : width;
    const int bufferHeight = side ? side : height;
    const int stride = bufferWidth * 4;
    const int bytes = stride * bufferHeight;
    // ftruncate fills the new memory file with zeros, so every ARGB8888 pixel is fully
    // transparent.
    const int fd = ::memfd_create("omrivi-outside", MFD_CLOEXEC);
    // On failure nothing is attached, and any earlier buffer stays on the surface.
    if (fd < 0 || ::ftruncate(fd, bytes) != 0) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    // The pool and the descriptor are needed only to make the buffer, so both go right after.
    wl_shm_pool* pool = wl_shm_create_pool(globals_.shm, fd, bytes);
    if (buffer_)
        wl_buffer_destroy(buffer_);
    buffer_ = wl_shm_pool_create_buffer(pool, 0, bufferWidth, bufferHeight, stride,
                                        WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    ::close(fd);
    // The viewport stretches the 1x1 buffer to the configured area; without one the buffer already
    // has that size.
    if (viewport_)
        wp_viewport_set_destination(viewport_, width, height);
    wl_surface_attach(surface_, buffer_, 0, 0);
    // Damage is in surface coordinates, so it covers the whole area in both cases.
    wl_surface_damage(surface_, 0, 0, width, height);
    wl_surface_commit(surface_);
}

// pointerInside_ is true only while the pointer is over the catcher itself; entering the panel or
// any other surface of this client clears it.
void OutsideClicks::enter(void* data, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t,
                          wl_fixed_t) {
    auto* self = static_cast<OutsideClicks*>(data);
    self->pointerInside_ = surface && surface == self->surface_;
}

void OutsideClicks::leave(void* data, wl_pointer*, uint32_t, wl_surface*) {
    static_cast<OutsideClicks*>(data)->pointerInside_ = false;
}

// Only a press over the catcher closes the panel; releases, and presses over the panel or its
// popups, are ignored.
void OutsideClicks::button(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    auto* self = static_cast<OutsideClicks*>(data);
    if (self->pointerInside_ && state == WL_POINTER_BUTTON_STATE_PRESSED)
        closeLater(self->panel_);
}

// Returns null for any window not in the map.
PanelLayerSurface* PanelLayerSurface::of(QWindow* window) {
    return panels().value(window);
}

// Sends a size only when it changes and is not empty; the position is ignored, since anchors and
// margin place the surface.
void PanelLayerSurface::setWindowGeometry(const QRect& rect) {
    if (rect.size() == size_ || rect.isEmpty())
        return;
    size_ = rect.size();
    zwlr_layer_surface_v1_set_size(layer_, size_.width(), size_.height());
}

void PanelLayerSurface::acknowledge(uint32_t serial) {
    zwlr_layer_surface_v1_ack_configure(layer_, serial);
}

// 0 on an axis becomes an empty QSize, which applyConfigure does not apply.
void PanelLayerSurface::configure(void* data, zwlr_layer_surface_v1*, uint32_t serial,
                                  uint32_t width, uint32_t height) {
    static_cast<PanelLayerSurface*>(data)->configured(serial, QSize(int(width), int(height)));
}

// The compositor withdrew the surface, so the window is closed from the event loop.
void PanelLayerSurface::closed(void* data, zwlr_layer_surface_v1*) {
    closeLater(static_cast<PanelLayerSurface*>(data)->qwindow_);
}

// size_ starts at the window's size and then follows each xdg_popup configure.
PanelPopup::PanelPopup(const LayerGlobals& globals, PanelLayerSurface& parent,
                       QWaylandWindow* window)
    : ConfiguredSurface(window), size_(window->window()->size()) {
    static const xdg_surface_listener surfaceListener{surfaceConfigure};
    static const xdg_popup_listener popupListener{popupConfigure, popupDone, repositioned};
    QWindow* qwindow = window->window();
    surface_ = xdg_wm_base_get_xdg_surface(globals.wmBase, wlSurface());
    xdg_surface_add_listener(surface_, &surfaceListener, this);

    // Placed where Qt put it, relative to the panel; slid or flipped to stay on screen.
    const QPoint at =
        qwindow->geometry().topLeft() - qwindow->transientParent()->geometry().topLeft();
    xdg_positioner* positioner = xdg_wm_base_create_positioner(globals.wmBase);
    // The positioner takes only positive sizes, so 0 becomes 1.
    xdg_positioner_set_size(positioner, std::max(1, size_.width()), std::max(1, size_.height()));
    xdg_positioner_set_anchor_rect(positioner, at.x(), at.y(), 1, 1);
    xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_TOP_LEFT);
    xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    xdg_positioner_set_constraint_adjustment(positioner,
                                             XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X |
                                                 XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y |
                                                 XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_X |
                                                 XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_Y);
    // The popup gets no xdg parent; get_popup below gives it the layer surface as parent, which
    // must happen before its first commit.
    popup_ = xdg_surface_get_popup(surface_, nullptr, positioner);
    xdg_positioner_destroy(positioner);
    xdg_popup_add_listener(popup_, &popupListener, this);
    zwlr_layer_surface_v1_get_popup(parent.layer(), popup_);
    // A menu takes the pointer and keyboard until it closes, as it does on any desktop.
    if (qwindow->type() == Qt::Popup) {
        auto* seat = static_cast<wl_seat*>(nativeResource("wl_seat"));
        // The grab needs the serial of the input event that opened the menu, which the integration
        // hands out as a pointer-sized value.
        const auto serial = uint32_t(reinterpret_cast<quintptr>(nativeResource("serial")));
        if (seat)
            xdg_popup_grab(popup_, seat, serial);
    }
}

// The popup goes before its xdg_surface, in the order the protocol requires.
PanelPopup::~PanelPopup() {
    xdg_popup_destroy(popup_);
    xdg_surface_destroy(surface_);
}

void PanelPopup::acknowledge(uint32_t serial) {
    xdg_surface_ack_configure(surface_, serial);
}

// xdg_popup.configure arrives before xdg_surface.configure in the same sequence, so size_ already
// holds the popup's new size here.
void PanelPopup::surfaceConfigure(void* data, xdg_surface*, uint32_t serial) {
    auto* self = static_cast<PanelPopup*>(data);
    self->configured(serial, self->size_);
}

void PanelPopup::popupConfigure(void* data, xdg_popup*, int32_t, int32_t, int32_t width,
                                int32_t height) {
    static_cast<PanelPopup*>(data)->size_ = QSize(width, height);
}

// No reposition is ever requested here, so there is nothing to handle.
void PanelPopup::repositioned(void*, xdg_popup*, uint32_t) {}

// The compositor dismissed the popup, for example when a press outside broke the grab.
void PanelPopup::popupDone(void* data, xdg_popup*) {
    closeLater(static_cast<PanelPopup*>(data)->window()->window());
}

}  // namespace omrivi::platform::layer_shell
