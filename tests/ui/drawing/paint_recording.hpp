#pragma once

// What a widget paints, as the painter hands it over: every text with the place it takes, and
// the bounds of every visible shape, in the widget's own points. Painting goes through the
// widget's own paintEvent, so a text the widget elides or a symbol it places outside itself is
// recorded just as it is drawn (before any clipping).

#include <QPaintDevice>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <ostream>
#include <vector>

namespace omrivi::ui::testing {

struct PaintedText {
    QString text;
    QRectF bounds;  // from the baseline's start: ascent above, descent below, advance wide
};

struct PaintRecord {
    std::vector<PaintedText> texts;
    std::vector<QRectF> shapes;  // paths, polygons, rectangles, lines and images with ink

    // The texts joined by a space, as a reader would run them together.
    QString joinedText() const;
    // The union of every shape's bounds; an empty rectangle when nothing but text was drawn.
    QRectF shapeBounds() const;
};

// Renders `widget` (without its children) into a recording device of its size.
PaintRecord recordPainting(QWidget& widget);

}  // namespace omrivi::ui::testing

QT_BEGIN_NAMESPACE
// For assertion messages: "(x, y w × h)".
void PrintTo(const QRectF& rect, std::ostream* out);
QT_END_NAMESPACE
