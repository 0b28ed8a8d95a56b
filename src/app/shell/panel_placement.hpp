#pragma once

// Where the panel opens: centred under the tray icon (or over it, when the tray is at the
// bottom of the screen), 8 points from it, and at least 10 points inside the screen's available
// area on every side; the left and top margins win on a screen too small for the panel.
// Without the icon's geometry (StatusNotifierItem trays do not report it) the pointer stands in
// for the icon. And when a click on the icon may open it: not within 0.3 seconds of the panel
// hiding because the same click took its focus away.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <chrono>
#include <functional>

namespace omrivi::app {

inline constexpr int kPanelGap = 8;
inline constexpr int kScreenMargin = 10;

// `anchor`: the icon's geometry, or a 1 × 1 rectangle at the pointer.
QPoint placePanel(const QRect& anchor, const QSize& panel, const QRect& available);

// The screen corner of the tray on Wayland, where neither the icon's place nor the pointer's is
// known to a client: the bar's end at the right, on top (waybar's, and the other bars' default
// place) or at the bottom on KDE Plasma, whose panel is there by default.
Qt::Edges waylandTrayCorner();

class PanelToggle {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kGrace{300};

    explicit PanelToggle(Clock clock = std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

    // The panel lost the focus while visible and hid itself.
    void hiddenByFocusLoss() { hiddenAt_ = clock_(); }
    // Whether a click on the icon, with the panel hidden, should show it.
    bool mayShow() const { return clock_() - hiddenAt_ > kGrace; }

  private:
    Clock clock_;
    std::chrono::steady_clock::time_point hiddenAt_{};
};

}  // namespace omrivi::app
