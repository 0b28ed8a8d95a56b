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

// The contrast ratio of two opaque sRGB colours, from 1 (none) to 21 (black on white), as the
// web's accessibility guidelines weigh it: 3 is their least for a picture's parts.
double contrastRatio(const QColor& a, const QColor& b);

}  // namespace omrivi::ui::testing

QT_BEGIN_NAMESPACE
// For assertion messages: "rgba(r, g, b, a)".
void PrintTo(const QColor& color, std::ostream* out);
QT_END_NAMESPACE
