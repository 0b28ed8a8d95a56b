/*
 * Draws an on/off switch whose colours and knob are a blend between the off and on looks, driven
 * by position_, a number from 0 to 1. A QVariantAnimation with an ease-out curve steps position_,
 * and setOn and checkStateSet set it straight to 0 or 1.
 */
#include "ui/widgets/panel_switch.hpp"

#include <QEasingCurve>
#include <QPainter>

#include "ui/widgets/palette.hpp"

namespace omrivi::ui {
namespace {

// Blends each channel, alpha included, linearly: a red of 0.2 blended toward 1.0 at t = 0.25 gives
// 0.2 + 0.8 × 0.25 = 0.4.
QColor mix(const QColor& from, const QColor& to, double t) {
    const auto blend = [t](float a, float b) { return a + (b - a) * static_cast<float>(t); };
    return QColor::fromRgbF(blend(from.redF(), to.redF()), blend(from.greenF(), to.greenF()),
                            blend(from.blueF(), to.blueF()), blend(from.alphaF(), to.alphaF()));
}

// CSS's ease-out: cubic-bezier(0, 0, 0.58, 1).
QEasingCurve easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

}  // namespace

PanelSwitch::PanelSwitch(QColor accent, QWidget* parent)
    : QAbstractButton(parent), accent_(accent) {
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    animation_.setDuration(kDurationMs);
    animation_.setEasingCurve(easeOut());
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        position_ = value.toDouble();
        update();
    });
}

void PanelSwitch::setOn(bool on) {
    animation_.stop();
    // Blocks signals so that toggled listeners do not run for a state the caller already holds.
    const QSignalBlocker quiet(this);
    setChecked(on);
    position_ = on ? 1 : 0;
    update();
}

void PanelSwitch::setValueTexts(QString on, QString off) {
    onText_ = std::move(on);
    offText_ = std::move(off);
}

void PanelSwitch::checkStateSet() {
    position_ = isChecked() ? 1 : 0;
    update();
}

void PanelSwitch::nextCheckState() {
    QAbstractButton::nextCheckState();
    animation_.stop();
    animation_.setStartValue(position_);
    animation_.setEndValue(isChecked() ? 1.0 : 0.0);
    animation_.start();
}

void PanelSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = position_;
    const QRectF track(0, 0, 36, 20);
    painter.setBrush(mix(PanelColors::white(0.06), PanelColors::withOpacity(accent_, 0.28), t));
    painter.setPen(QPen(mix(PanelColors::white(0.12), accent_, t), 1));
    // The 1-point pen is centred on the path, so the track is inset by half a point to stay inside
    // the 36 × 20 widget; 9.5 is half its 19-point inset height.
    painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);

    const QColor knobOff = PanelColors::withOpacity(DashboardPalette::secondary(), 0.7);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mix(knobOff, accent_, t));
    // The knob travels 16 points: x is 3 when off and 19 when on, so the 14-point knob always sits
    // 3 points from the nearer edge.
    painter.drawEllipse(QRectF(3 + 16 * t, 3, 14, 14));
}

}  // namespace omrivi::ui
