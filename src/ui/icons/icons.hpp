#pragma once

// The panel's artwork: lucide's line symbols, painted in any colour, and the providers' marks in
// their own colours, all compiled into the program. For the GUI thread, as the panel paints.

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <string_view>

namespace omrivi::ui {

enum class Symbol {
    eye,
    menuBar,
    dock,
    both,
    clock,
    globe,
    loginAtStart,
    notifications,
    gear,
    refresh,
    power,
    warningTriangle,
    warningCircle,
    countdown,
    chevronUpDown,
    terminal,
    checkmark
};

namespace Icons {

// Paints the symbol to fill `box` (square, logical units; a box of another shape gets the
// symbol centred in the largest square it holds) in `color`, sharp at the painter's device pixel
// ratio. The strokes keep lucide's proportion: 2 units of 24. A translucent colour lays the
// whole symbol down at its alpha, with no darker spots where two strokes meet.
void paint(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color);

// The same as an icon image of `size` logical pixels at `devicePixelRatio`, transparent around
// the symbol.
QPixmap pixmap(Symbol symbol, int size, const QColor& color, qreal devicePixelRatio);

// Whether the provider's mark is there to paint.
bool hasLogo(std::string_view provider);

// The provider's mark ("claude", "gemini", anything else: GPT) scaled to fit `box`, kept in
// proportion and centred; false, painting nothing, when the mark is missing or unreadable.
bool paintLogo(QPainter& painter, std::string_view provider, const QRectF& box);

}  // namespace Icons
}  // namespace omrivi::ui
