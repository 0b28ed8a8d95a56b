#pragma once

// The application's icon, for menus, launchers and the window: the robot with its green face on
// a rounded plate in the panel's dark colours.

#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;

namespace omrivi::ui::AppIcon {

// The plate's colours, top and bottom.
QColor plateTop();
QColor plateBottom();

// Draws the icon into the largest square centred in `target`.
void draw(QPainter& painter, const QRectF& target);

// A transparent image `side` pixels square.
QImage image(int side);

}  // namespace omrivi::ui::AppIcon
