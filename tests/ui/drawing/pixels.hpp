#pragma once

// Looking at rendered images: pixels addressed in points, colours compared with a tolerance.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <ostream>

namespace omrivi::ui::testing {

// The pixel under the point (x, y) of an image drawn at its device pixel ratio, y downwards.
QColor pixelAt(const QImage& image, QPointF point);

// Every channel, alpha included, within `tolerance` of 255 steps.
bool near(const QColor& actual, const QColor& expected, int tolerance = 3);

// `top` over an opaque `bottom`, as source-over gives it.
QColor over(const QColor& top, const QColor& bottom);

// The mean of red, green and blue, 0 to 255.
int lightness(const QColor& color);

}  // namespace omrivi::ui::testing

QT_BEGIN_NAMESPACE
// For assertion messages: "rgba(r, g, b, a)".
void PrintTo(const QColor& color, std::ostream* out);
QT_END_NAMESPACE
