#include "ui/drawing/app_icon.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/drawing/robot_mark.hpp"

namespace omrivi::ui::AppIcon {

QColor plateTop() {
    return QColor(18, 26, 43);
}

QColor plateBottom() {
    return QColor(7, 11, 20);
}

void draw(QPainter& painter, const QRectF& target) {
    const double side = std::min(target.width(), target.height());
    const QRectF square(target.center().x() - side / 2, target.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The plate leaves a narrow margin, as icon themes do, and rounds its corners by a fifth.
    // Below 32 pixels every pixel goes to the picture: the plate fills the square and the robot
    // more of the plate.
    const bool small = side * painter.deviceTransform().m11() < 32;
    const double margin = small ? 0 : side / 16;
    const QRectF plate = square.adjusted(margin, margin, -margin, -margin);
    QLinearGradient gradient(plate.topLeft(), plate.bottomLeft());
    gradient.setColorAt(0, plateTop());
    gradient.setColorAt(1, plateBottom());
    QPainterPath path;
    path.addRoundedRect(plate, plate.width() / 5, plate.width() / 5);
    painter.fillPath(path, gradient);
    // The robot, white with its green face, a little above the middle as its antenna makes it
    // look top-heavy otherwise.
    const double robotSide = plate.width() * (small ? 0.8 : 0.68);
    const QRectF robot(plate.center().x() - robotSide / 2, plate.center().y() - robotSide * 0.52,
                       robotSide, robotSide);
    RobotMark::draw(painter, robot, RobotMark::colors(RobotMood::green, Appearance::dark));
    painter.restore();
}

QImage image(int side) {
    QImage result(side, side, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    draw(painter, QRectF(0, 0, side, side));
    return result;
}

}  // namespace omrivi::ui::AppIcon
