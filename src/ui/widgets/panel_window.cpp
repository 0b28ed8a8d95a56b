#include "ui/widgets/panel_window.hpp"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace omrivi::ui {

PanelWindow::PanelWindow(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
}

void PanelWindow::setContent(QWidget* content) {
    content_ = content;
    content_->setParent(this);
    content_->move(kShadowMargin, kShadowMargin);
    fitContent();
}

void PanelWindow::fitContent() {
    if (!content_)
        return;
    const QSize inner = content_->sizeHint();
    content_->resize(inner);
    const QPoint topLeft = pos();
    setFixedSize(inner + QSize(2 * kShadowMargin, 2 * kShadowMargin));
    move(topLeft);
}

bool PanelWindow::hidesPanel(int key, Qt::KeyboardModifiers modifiers) {
    if (key == Qt::Key_Escape)
        return true;
    // Only the modifiers that change a key's meaning count; the keypad flag does not.
    const auto relevant =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return key == Qt::Key_W && relevant == Qt::ControlModifier;
}

void PanelWindow::keyPressEvent(QKeyEvent* event) {
    if (hidesPanel(event->key(), event->modifiers())) {
        hidePanel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PanelWindow::mousePressEvent(QMouseEvent* event) {
    // Presses that no control took land here: the background moves the window.
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PanelWindow::closeEvent(QCloseEvent* event) {
    // The window manager's close hides the panel and the program keeps running; the program's
    // own closing (when it quits) goes through, or it would cancel the quitting.
    if (!event->spontaneous()) {
        QWidget::closeEvent(event);
        return;
    }
    hidePanel();
    event->ignore();
}

void PanelWindow::hidePanel() {
    if (onHide)
        onHide();
    else
        hide();
}

void PanelWindow::paintEvent(QPaintEvent*) {
    if (!content_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A soft shadow: rings of falling opacity around the panel, a little heavier below it.
    const QRectF panel = QRectF(content_->geometry());
    for (int step = kShadowMargin; step > 0; --step) {
        const double spread = step;
        const double strength = 0.16 * (1.0 - double(step) / (kShadowMargin + 1));
        painter.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(strength / 3)));
        painter.drawRoundedRect(
            panel.adjusted(-spread, -spread + 2, spread, spread + 2).intersected(QRectF(rect())),
            kCornerRadius + spread, kCornerRadius + spread);
    }
}

}  // namespace omrivi::ui
