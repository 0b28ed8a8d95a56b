/*
 * Draws the robot head by filling paths laid out on a 24-unit grid with y growing upwards.
 * gridPainter flips and scales that grid onto any target, so the same paths serve draw,
 * drawBacking, image and the sample sheet. draw fills the outline in one colour and the eyes and
 * mouth in another. drawBacking merges the outline into one silhouette and rims it. draw and
 * drawBacking save and restore the painter, so the grid transform never reaches the caller.
 */
#include "ui/drawing/robot_mark.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <array>

namespace omrivi::ui::RobotMark {
namespace {

// Maps the robot's grid onto the target rectangle.
void gridPainter(QPainter& painter, const QRectF& target) {
    // The origin moves to the target's bottom left, and the negative y scale turns grid y upwards.
    // For a 22-point target the scale is 22/24, so grid y 24 meets the target's top.
    painter.translate(target.left(), target.bottom());
    painter.scale(target.width() / kGrid, -target.height() / kGrid);
}

QPainterPath roundedRect(double x, double y, double width, double height, double radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, width, height), radius, radius);
    return path;
}

// The face inside the frame.
QPainterPath facePlatePath() {
    return roundedRect(3.7, 3.6, 15.7, 11.6, 2.1);
}

// The outline shapes in drawing order: antenna stalk and tip, the single ear on the right, and
// the frame, whose inner rectangle cuts the face out under the even-odd rule.
std::array<QPainterPath, 4> outlinePaths() {
    QPainterPath tip;
    tip.addEllipse(QRectF(17, 20, 3.1, 3.1));
    // The frame spans x 1.2 to 21.9 and y 1.2 to 17.7. The face rectangle added to it lies wholly
    // inside.
    QPainterPath frame = roundedRect(kFrameLeft, 1.2, 20.7, kFrameTop - 1.2, 4.4);
    frame.addPath(facePlatePath());
    // Under odd-even filling the face area is covered twice and so stays empty.
    frame.setFillRule(Qt::OddEvenFill);
    return {roundedRect(17.7, 16, 1.7, 5, 0.7), tip, roundedRect(19.8, 7.2, 3.8, 4.3, 2), frame};
}

// The eyes and the mouth.
std::array<QPainterPath, 3> facePaths() {
    return {roundedRect(6.5, 7.5, 2.5, 5, 1.25), roundedRect(13.9, 7.5, 2.5, 5, 1.25),
            roundedRect(9.4, kMouthBottom, 4.2, 1.7, 0.85)};
}

// The sheet is laid out with y growing upwards from its bottom edge, like the robot's grid.
QRectF sheetRect(double x, double y, double width, double height) {
    // This converts bottom-up sheet y to Qt's top-down y. On the 240-point sheet, y 0 with height
    // 120 gives a top of 120, the lower half.
    return QRectF(x, kSheetHeight - y - height, width, height);
}

// Draws `text` with its line's bottom left corner at (x, y), in sheet coordinates.
void drawLabel(QPainter& painter, const QString& text, double x, double y, int pixelSize,
               const QColor& color) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(color);
    // The baseline is raised by the descent, so descenders end at y and do not go below it.
    const double baseline = kSheetHeight - y - QFontMetricsF(font).descent();
    painter.drawText(QPointF(x, baseline), text);
}

void drawBand(QPainter& painter, Appearance appearance, double bottom) {
    const bool light = appearance == Appearance::light;
    painter.fillRect(
        sheetRect(0, bottom, kSheetWidth, 120),
        light ? QColor::fromRgbF(0.96f, 0.96f, 0.96f) : QColor::fromRgbF(0.12f, 0.12f, 0.12f));
    const QColor text = light ? Qt::black : Qt::white;
    constexpr std::array kValues{75, 50, 30, 29};
    for (std::size_t column = 0; column < kValues.size(); ++column) {
        const int value = kValues[column];
        // The columns start at x 22, 202, 382 and 562.
        const double x = 22 + 180 * static_cast<double>(column);
        const Colors robot = colors(Mood::resolve(value), appearance);
        const QString label = QString::number(value) + QLatin1Char('%');
        // The 44-point robot stands 59 points above the band's bottom, and the 22-point one stands
        // 20 above it.
        draw(painter, sheetRect(x, bottom + 59, 44, 44), robot);
        drawLabel(painter, label, x + 55, bottom + 67, 20, text);
        draw(painter, sheetRect(x, bottom + 20, kSide, kSide), robot);
        drawLabel(painter, label, x + 28, bottom + 23, 13, text);
    }
}

}  // namespace

Colors colors(RobotMood mood, Appearance appearance) {
    QColor outline = Mood::labelColor(appearance);
    // The label colour may be translucent; forcing alpha to 1 keeps the outline opaque.
    outline.setAlphaF(1);
    return {outline, Mood::color(mood, appearance)};
}

void draw(QPainter& painter, const QRectF& target, const Colors& colors) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    gridPainter(painter, target);
    // The eyes and mouth lie inside the frame's empty face, so filling them after the outline
    // leaves them uncovered.
    for (const QPainterPath& path : outlinePaths())
        painter.fillPath(path, colors.outline);
    for (const QPainterPath& path : facePaths())
        painter.fillPath(path, colors.accent);
    painter.restore();
}

void drawBacking(QPainter& painter, const QRectF& target, const QColor& rim, double rimPixels,
                 const QColor& plate) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // These are device pixels per grid unit. A 22-point target at a scale of 2 gives 44/24 ≈ 1.83.
    const double pixelsPerUnit = painter.deviceTransform().m11() * target.width() / kGrid;
    gridPainter(painter, target);
    // The outline's parts as solid shapes (the frame's face filled in), made into one.
    QPainterPath head;
    for (QPainterPath part : outlinePaths()) {
        // Winding fill makes the frame solid, face included, so the union has no hole.
        part.setFillRule(Qt::WindingFill);
        head = head.united(part);
    }
    // A stroke straddles the outline, and the fill covers its inner half. The width is doubled so
    // that `rimPixels` still show outside: 1 px at 1.83 px a unit gives about 1.09 units.
    QPen band(rim, 2 * rimPixels / pixelsPerUnit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.strokePath(head, band);
    painter.fillPath(head, rim);
    // The plate goes over the rim fill across the face only, under where draw() later puts the
    // eyes and mouth.
    painter.fillPath(facePlatePath(), plate);
    painter.restore();
}

QImage image(RobotMood mood, Appearance appearance, double side, double devicePixelRatio) {
    // The pixel size is rounded, and the ratio set on the image makes it report `side` points.
    const int pixels = qRound(side * devicePixelRatio);
    QImage result(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    draw(painter, QRectF(0, 0, side, side), colors(mood, appearance));
    return result;
}

QImage sampleSheet(double devicePixelRatio) {
    QImage sheet(qRound(kSheetWidth * devicePixelRatio), qRound(kSheetHeight * devicePixelRatio),
                 QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(devicePixelRatio);
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A bottom of 120 puts the light band in the upper half, and the dark band fills the lower
    // half.
    drawBand(painter, Appearance::light, 120);
    drawBand(painter, Appearance::dark, 0);
    return sheet;
}

}  // namespace omrivi::ui::RobotMark
