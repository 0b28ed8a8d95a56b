#pragma once

// The panel's one shape: a rounded rectangle with a fill and a line drawn just inside its edge.

#include <QBrush>
#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QRectF>

namespace omrivi::ui {

// A transparent border or a line width of 0 draws no line.
void paintRoundedPanel(QPainter& painter, const QRectF& bounds, double radius, const QBrush& fill,
                       const QColor& border = Qt::transparent, double lineWidth = 1);

// From `top` at the top of `bounds` to `bottom` at its bottom.
QLinearGradient verticalGradient(const QRectF& bounds, const QColor& top, const QColor& bottom);

}  // namespace omrivi::ui
