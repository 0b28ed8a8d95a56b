#include "ui/drawing/dock_gauge.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace omrivi::ui::DockGauge {
namespace {

// Everything below is laid out on the 128-point design square, y growing downwards.
constexpr double kMid = kSide / 2;
constexpr QPointF kCentre{kMid, kMid - 2};
constexpr double kRadius = 0.32 * kSide;
constexpr double kRingWidth = 9;

void drawPlate(QPainter& painter) {
    QPainterPath plate;
    plate.addRoundedRect(QRectF(7, 7, kSide - 14, kSide - 14), 25, 25);
    painter.fillPath(plate, QColor::fromRgbF(0.96f, 0.96f, 0.96f));
}

QPen ringPen(QColor color) {
    QPen pen(color, kRingWidth);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// The faint full circle under the arc.
void drawTrack(QPainter& painter, QColor accent) {
    accent.setAlphaF(0.14f);
    painter.setPen(ringPen(accent));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(kCentre, kRadius, kRadius);
}

// From the top, clockwise, 3.6 degrees a percent; nothing below 1 %.
void drawArc(QPainter& painter, const State& state) {
    if (!state.used || *state.used < 1)
        return;
    const double sweep = 3.6 * std::min(*state.used, 100);
    QPainterPath arc;
    const QRectF circle(kCentre.x() - kRadius, kCentre.y() - kRadius, 2 * kRadius, 2 * kRadius);
    arc.arcMoveTo(circle, 90);
    arc.arcTo(circle, 90, -sweep);
    painter.setPen(ringPen(state.stale ? staleColor() : state.accent));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arc);
}

QFont gaugeFont(int pixelSize, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// `text` centred across the square, its line's top at `top`, narrowed where it would be wider
// than `maxWidth`.
void drawCentred(QPainter& painter, const QString& text, double top, double height,
                 const QFont& font, const QColor& color, double maxWidth = kSide) {
    painter.save();
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    if (width > maxWidth) {
        painter.translate(kMid, 0);
        painter.scale(maxWidth / width, 1);
        painter.translate(-kMid, 0);
    }
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(0, top, kSide, height), Qt::AlignHCenter | Qt::AlignTop, text);
    painter.restore();
}

// The number stays inside the ring: three digits of the usual desktop fonts, wider than those
// the gauge was laid out for, would touch it.
constexpr double kNumberWidth = 60;

void drawNumber(QPainter& painter, std::optional<int> used) {
    const QString text = used ? QString::number(*used) : QString(QChar(0x2014));
    drawCentred(painter, text, kMid - 29, 42, gaugeFont(35, QFont::DemiBold),
                QColor::fromRgbF(0.13f, 0.13f, 0.13f), kNumberWidth);
    drawCentred(painter, QStringLiteral("%"), kMid + 8, 20, gaugeFont(15, QFont::Medium),
                QColor::fromRgbF(1 / 3.0f, 1 / 3.0f, 1 / 3.0f));
}

}  // namespace

QColor staleColor() {
    return QColor(255, 149, 0);
}

void draw(QPainter& painter, const QRectF& target, const State& state) {
    const double side = std::min(target.width(), target.height());
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.translate(target.center().x() - side / 2, target.center().y() - side / 2);
    painter.scale(side / kSide, side / kSide);
    drawPlate(painter);
    drawTrack(painter, state.accent);
    drawArc(painter, state);
    drawNumber(painter, state.used);
    painter.restore();
}

QImage image(const State& state, double side, double devicePixelRatio) {
    const int pixels = qRound(side * devicePixelRatio);
    QImage result(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    draw(painter, QRectF(0, 0, side, side), state);
    return result;
}

}  // namespace omrivi::ui::DockGauge
