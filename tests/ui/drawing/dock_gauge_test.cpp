#include "ui/drawing/dock_gauge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "pixels.hpp"

namespace omrivi::ui {
namespace {

using testing::lightness;
using testing::near;
using testing::over;
using testing::pixelAt;

const QColor kPlate(245, 245, 245);

// The point of the ring `degrees` clockwise from the top, on a 128-point gauge (y downwards).
QPointF onRing(double degrees) {
    const double angle = degrees * std::numbers::pi / 180;
    const double radius = 0.32 * 128;
    return {64 + radius * std::sin(angle), 62 - radius * std::cos(angle)};
}

QColor ringAt(const QImage& gauge, double degrees) {
    return pixelAt(gauge, onRing(degrees));
}

QColor track(QColor accent) {
    accent.setAlphaF(0.14f);
    return over(accent, kPlate);
}

// The darkest pixel in a rectangle of the gauge (points), and how many are much darker than
// the plate.
std::pair<int, int> inkIn(const QImage& gauge, const QRectF& area) {
    int darkest = 255, pixels = 0;
    const double ratio = gauge.devicePixelRatio();
    for (int y = qRound(area.top() * ratio); y < qRound(area.bottom() * ratio); ++y) {
        for (int x = qRound(area.left() * ratio); x < qRound(area.right() * ratio); ++x) {
            const int value = lightness(gauge.pixelColor(x, y));
            darkest = std::min(darkest, value);
            pixels += value < 150;
        }
    }
    return {darkest, pixels};
}
const QRectF kNumberArea(30, 35, 68, 34);
const QRectF kPercentArea(50, 72, 28, 18);

TEST(DockGauge, ArcRunsClockwiseFromTheTopByThePercentageUsed) {
    const QColor accent = ProviderColors::claude();
    const struct {
        std::optional<int> used;
        bool stale;
        double arcDegrees;  // 0: no arc at all
        QColor arcColor;
    } cases[] = {
        {std::nullopt, false, 0, accent},
        {0, false, 0, accent},
        {1, false, 3.6, accent},
        {25, false, 90, accent},
        {60, true, 216, DockGauge::staleColor()},
        {60, false, 216, accent},
        {100, false, 360, accent},
        {100, true, 360, DockGauge::staleColor()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.used ? std::to_string(*c.used) : "none") << (c.stale ? " stale" : ""));
        const QImage gauge = DockGauge::image({c.used, c.stale, accent}, 128, 2);
        ASSERT_EQ(gauge.size(), QSize(256, 256));
        // Every 5 degrees: the arc's colour within it, the faint track beyond it. The round caps
        // reach about 6 degrees past either end of a partial arc, so the points there are left out.
        for (double degrees = 0; degrees < 360; degrees += 5) {
            const bool partial = c.arcDegrees > 0 && c.arcDegrees < 360;
            if (partial && (std::abs(degrees - c.arcDegrees) < 8 || degrees > 352))
                continue;
            const bool onArc = c.arcDegrees > 0 && degrees <= c.arcDegrees;
            const QColor expected = onArc ? c.arcColor : track(accent);
            EXPECT_TRUE(near(ringAt(gauge, degrees), expected, 2))
                << degrees << " degrees: " << ringAt(gauge, degrees).name().toStdString();
        }
    }
}

TEST(DockGauge, OnePercentIsADotWithRoundCapsAtTheTop) {
    const QImage gauge = DockGauge::image({1, false, ProviderColors::gemini()}, 128, 4);
    const QColor accent = ProviderColors::gemini();
    // The arc itself covers 0 to 3.6 degrees; the caps, 4.5 points wide, round it off on both
    // sides of the top.
    for (const double degrees : {0.0, 1.8, 3.6, -3.0, 6.6})
        EXPECT_TRUE(near(ringAt(gauge, degrees), accent, 2)) << degrees;
    for (const double degrees : {-12.0, 16.0, 90.0, 180.0})
        EXPECT_TRUE(near(ringAt(gauge, degrees), track(accent), 2)) << degrees;
    // Round, not square: the cap's corner, off the ring's line, stays plate and track.
    const double cornerAngle = -6.0;
    const QPointF corner = onRing(cornerAngle) + QPointF(0, -4.0);
    EXPECT_NE(pixelAt(gauge, corner), accent);
}

TEST(DockGauge, PlateNumberAndPercentSignStayDarkOnLight) {
    for (const std::optional<int> used : {std::optional<int>(), std::optional<int>(60)}) {
        for (const bool stale : {false, true}) {
            const QImage gauge = DockGauge::image({used, stale, ProviderColors::codex()}, 128, 2);
            // A rounded plate inset by 7 points: transparent around it.
            EXPECT_EQ(pixelAt(gauge, {2, 2}).alpha(), 0);
            EXPECT_EQ(pixelAt(gauge, {9, 9}).alpha(), 0);  // the rounded corner
            EXPECT_TRUE(near(pixelAt(gauge, {64, 9}), kPlate));
            EXPECT_TRUE(near(pixelAt(gauge, {9, 64}), kPlate));
            EXPECT_EQ(pixelAt(gauge, {122, 64}).alpha(), 0);
            const auto [numberDarkest, numberPixels] = inkIn(gauge, kNumberArea);
            const auto [percentDarkest, percentPixels] = inkIn(gauge, kPercentArea);
            EXPECT_LT(numberDarkest, 45);  // white 0.13
            EXPECT_GT(numberPixels, 100);
            EXPECT_GT(percentDarkest, 60);  // dark grey, lighter than the number
            EXPECT_LT(percentDarkest, 110);
            EXPECT_GT(percentPixels, 30);
        }
    }
}

TEST(DockGauge, TwoDigitsAreWiderThanTheDash) {
    const auto inkOf = [](std::optional<int> used) {
        return inkIn(DockGauge::image({used, false, ProviderColors::codex()}, 128, 2), kNumberArea)
            .second;
    };
    EXPECT_GT(inkOf(88), inkOf(1));
    EXPECT_GT(inkOf(1), inkOf(std::nullopt));
    EXPECT_GT(inkOf(std::nullopt), 20);
}

TEST(DockGauge, ThreeDigitsStayInsideTheRing) {
    const QImage gauge = DockGauge::image({100, false, ProviderColors::codex()}, 128, 4);
    // Just inside the ring's inner edge, level with the digits' middle, on both sides.
    for (const double x : {64 - 34.0, 64 + 34.0})
        EXPECT_TRUE(near(pixelAt(gauge, {x, 55}), kPlate)) << x;
    EXPECT_LT(inkIn(gauge, kNumberArea).first, 45);
}

TEST(DockGauge, DrawsTheSameAtAnySizeAndDensity) {
    const DockGauge::State state{60, false, ProviderColors::claude()};
    for (const auto& [side, ratio] :
         {std::pair{128.0, 1.0}, {64.0, 2.0}, {256.0, 1.0}, {32.0, 4.0}}) {
        SCOPED_TRACE(::testing::Message() << side << " at " << ratio);
        const QImage gauge = DockGauge::image(state, side, ratio);
        EXPECT_EQ(gauge.width(), qRound(side * ratio));
        const double scale = side / 128;
        for (const double degrees : {45.0, 180.0})
            EXPECT_TRUE(near(pixelAt(gauge, onRing(degrees) * scale), state.accent, 2));
        EXPECT_TRUE(near(pixelAt(gauge, onRing(270) * scale), track(state.accent), 2));
    }
}

}  // namespace
}  // namespace omrivi::ui
