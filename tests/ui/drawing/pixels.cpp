/*
 * Helpers for reading rendered images in tests: a point is scaled to a pixel by the image's device
 * pixel ratio, colours are compared channel by channel, blended source-over, and ranked by mean
 * lightness or contrast ratio, and PrintTo lets gtest print a QColor in failure messages.
 */
#include "pixels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace omrivi::ui::testing {

QColor pixelAt(const QImage& image, QPointF point) {
    // At ratio 2 the point (3.7, 1.2) becomes (7.4, 2.4) and floors to pixel (7, 2), the pixel
    // that covers the point.
    const double ratio = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(std::floor(point.x() * ratio)),
                            static_cast<int>(std::floor(point.y() * ratio)));
}

bool near(const QColor& actual, const QColor& expected, int tolerance) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance &&
           std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    // Only top's alpha weights the mix, and fromRgbF keeps its default alpha of 1, so the result
    // is opaque like the bottom it assumes.
    const auto mix = [a](double t, double b) { return a * t + (1 - a) * b; };
    return QColor::fromRgbF(static_cast<float>(mix(top.redF(), bottom.redF())),
                            static_cast<float>(mix(top.greenF(), bottom.greenF())),
                            static_cast<float>(mix(top.blueF(), bottom.blueF())));
}

int lightness(const QColor& color) {
    return (color.red() + color.green() + color.blue()) / 3;
}

double contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& color) {
        const auto linear = [](double channel) {
            return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
               0.0722 * linear(color.blueF());
    };
    const double first = luminance(a), second = luminance(b);
    // Taking max over min makes the order of a and b irrelevant; black against white gives (1 +
    // 0.05) / (0 + 0.05) = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

}  // namespace omrivi::ui::testing

QT_BEGIN_NAMESPACE
void PrintTo(const QColor& color, std::ostream* out) {
    *out << "rgba(" << color.red() << ", " << color.green() << ", " << color.blue() << ", "
         << color.alpha() << ")";
}
QT_END_NAMESPACE
