#include "ui/widgets/panel_button.hpp"

#include "ui/widgets/panel_painting.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace omrivi::ui {

PanelButton::PanelButton(const QString& text, ButtonLook look, QWidget* parent)
    : QAbstractButton(parent), look_(std::move(look)) {
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(look_.width > 0 ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                  QSizePolicy::Fixed);
    setFixedHeight(look_.height);
    if (look_.width > 0)
        setFixedWidth(look_.width);
}

void PanelButton::setLook(ButtonLook look) {
    look_ = std::move(look);
    updateGeometry();
    update();
}

QSize PanelButton::sizeHint() const {
    double width = 2.0 * look_.padding;
    if (look_.symbol)
        width += look_.symbolSide;
    if (!text().isEmpty())
        width += (look_.symbol ? look_.spacing : 0) +
                 QFontMetricsF(look_.font).horizontalAdvance(text());
    if (look_.trailingSymbol)
        width += 4 + look_.trailingSide;
    return {look_.width > 0 ? look_.width : static_cast<int>(std::ceil(width)), look_.height};
}

QSize PanelButton::minimumSizeHint() const {
    return look_.width > 0 ? sizeHint() : QSize(2 * look_.padding, look_.height);
}

void PanelButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    const QRectF bounds = rect();
    paintRoundedPanel(painter, bounds, look_.radius, look_.background, look_.border);

    const QFontMetricsF metrics(look_.font);
    const double textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    double content = (look_.symbol ? look_.symbolSide : 0) + textWidth +
                     (look_.symbol && textWidth > 0 ? look_.spacing : 0);
    // Content without a trailing symbol is centred; with one it starts at the padding.
    double x = look_.trailingSymbol ? look_.padding : (bounds.width() - content) / 2;
    const double middle = bounds.height() / 2;
    if (look_.symbol) {
        Icons::paint(painter, *look_.symbol,
                     QRectF(x, middle - look_.symbolSide / 2, look_.symbolSide, look_.symbolSide),
                     look_.color);
        x += look_.symbolSide + look_.spacing;
    }
    if (textWidth > 0) {
        const double right = look_.trailingSymbol
                                 ? bounds.width() - look_.padding - look_.trailingSide - 4
                                 : bounds.width() - look_.padding;
        painter.setFont(look_.font);
        painter.setPen(look_.color);
        const double baseline = middle + (metrics.ascent() - metrics.descent()) / 2;
        painter.drawText(QPointF(x, baseline),
                         metrics.elidedText(text(), Qt::ElideRight, std::max(0.0, right - x)));
    }
    if (look_.trailingSymbol) {
        const double side = look_.trailingSide;
        Icons::paint(painter, *look_.trailingSymbol,
                     QRectF(bounds.width() - look_.padding - side, middle - side / 2, side, side),
                     look_.color);
    }
}

}  // namespace omrivi::ui
