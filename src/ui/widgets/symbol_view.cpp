/*
 * Draws one icon symbol centred in a widget of fixed size. The constructor fixes the size from
 * sizeHint, and each paint centres a square of `side` points and hands it to Icons::paint.
 */
#include "ui/widgets/symbol_view.hpp"

#include <QPainter>
#include <cmath>

namespace omrivi::ui {

SymbolView::SymbolView(Symbol symbol, double side, QColor color, int frameWidth, QWidget* parent)
    : QWidget(parent), symbol_(symbol), side_(side), color_(color), frameWidth_(frameWidth) {
    setFixedSize(sizeHint());
}

QSize SymbolView::sizeHint() const {
    const int side = static_cast<int>(std::ceil(side_));
    // The height is the side rounded up; the width grows to frameWidth when that is larger. For
    // example, side 9.5 with frameWidth 0 gives 10 by 10.
    return {std::max(side, frameWidth_), side};
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box((width() - side_) / 2, (height() - side_) / 2, side_, side_);
    Icons::paint(painter, symbol_, box, color_);
}

}  // namespace omrivi::ui
