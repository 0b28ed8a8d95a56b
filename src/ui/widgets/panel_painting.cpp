/*
 * Paints the panel's rounded rectangles and builds the top-to-bottom gradients used to fill them.
 * The painter's state is saved and restored, so callers keep their own settings.
 */
#include "ui/widgets/panel_painting.hpp"

#include <QPainterPath>

namespace omrivi::ui {

void paintRoundedPanel(QPainter& painter, const QRectF& bounds, double radius, const QBrush& fill,
                       const QColor& border, double lineWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    painter.fillPath(shape, fill);
    if (border.alpha() > 0 && lineWidth > 0) {
        // A stroke is centred on its path, so insetting by half the line width keeps it inside
        // bounds. The radius shrinks by the same amount so the line stays concentric with the
        // fill.
        const double inset = lineWidth / 2;
        painter.setPen(QPen(border, lineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), radius - inset,
                                radius - inset);
    }
    painter.restore();
}

QLinearGradient verticalGradient(const QRectF& bounds, const QColor& top, const QColor& bottom) {
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return gradient;
}

}  // namespace omrivi::ui
