#pragma once

// The round gauge of the window icon and the launcher: a light plate with a ring that fills
// clockwise from the top by the percentage used, the number in the middle and a percent sign.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <optional>

#include "ui/drawing/provider_colors.hpp"

class QPainter;

namespace omrivi::ui::DockGauge {

// The gauge's design size, in points; it is drawn scaled into any square.
inline constexpr double kSide = 128;

struct State {
    std::optional<int> used;                  // percentage used, 0 to 100; none: a dash
    bool stale = false;                       // the ring turns orange
    QColor accent = ProviderColors::codex();  // the shown provider's colour
};

// The colour of a ring over stale data.
QColor staleColor();

// Draws the gauge into the largest square centred in `target`.
void draw(QPainter& painter, const QRectF& target, const State& state);

// A transparent image of the gauge, `side` points square at `devicePixelRatio` pixels a point.
QImage image(const State& state, double side = kSide, double devicePixelRatio = 1);

}  // namespace omrivi::ui::DockGauge
