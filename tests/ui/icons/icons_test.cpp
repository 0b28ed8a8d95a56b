#include "ui/icons/icons.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <algorithm>
#include <array>
#include <string>
#include <tuple>

#include "pixels.hpp"

namespace omrivi::ui {
namespace {

using testing::near;

// A transparent sheet of `width` × `height` points at `ratio` pixels a point.
QImage sheet(qreal width, qreal height, qreal ratio = 2) {
    QImage image(qRound(width * ratio), qRound(height * ratio),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// What was painted on a transparent sheet: where (points), how strongly, and in what colour.
struct Ink {
    QRectF bounds;        // of every pixel with any alpha
    int strongest = 0;    // the highest alpha
    int atStrongest = 0;  // pixels of that alpha, give or take one step
    int offColour = 0;    // pixels of some substance (alpha 96 and up) not in the expected colour
};

Ink inkOf(const QImage& image, QColor expected) {
    expected.setAlpha(255);
    Ink ink;
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 0)
                continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
            ink.strongest = std::max(ink.strongest, pixel.alpha());
            if (pixel.alpha() >= 96) {
                pixel.setAlpha(255);
                ink.offColour += !near(pixel, expected, 4);
            }
        }
    }
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink.atStrongest += image.pixelColor(x, y).alpha() >= ink.strongest - 1;
    if (right >= 0) {
        const qreal ratio = image.devicePixelRatio();
        ink.bounds = QRectF(left / ratio, top / ratio, (right + 1 - left) / ratio,
                            (bottom + 1 - top) / ratio);
    }
    return ink;
}

constexpr std::array kSymbols = {
    std::pair{Symbol::eye, "eye"},
    std::pair{Symbol::menuBar, "menuBar"},
    std::pair{Symbol::dock, "dock"},
    std::pair{Symbol::both, "both"},
    std::pair{Symbol::clock, "clock"},
    std::pair{Symbol::globe, "globe"},
    std::pair{Symbol::loginAtStart, "loginAtStart"},
    std::pair{Symbol::notifications, "notifications"},
    std::pair{Symbol::gear, "gear"},
    std::pair{Symbol::refresh, "refresh"},
    std::pair{Symbol::power, "power"},
    std::pair{Symbol::warningTriangle, "warningTriangle"},
    std::pair{Symbol::warningCircle, "warningCircle"},
    std::pair{Symbol::countdown, "countdown"},
    std::pair{Symbol::chevronUpDown, "chevronUpDown"},
    std::pair{Symbol::terminal, "terminal"},
    std::pair{Symbol::checkmark, "checkmark"},
};

// The panel's text white, Claude's orange, and a dimmed white, translucent.
const std::array kColours = {std::pair{QColor(247, 248, 250), "white"},
                             std::pair{QColor(0xD9, 0x77, 0x57), "orange"},
                             std::pair{QColor(255, 255, 255, 150), "dimmedWhite"}};

class EverySymbol : public ::testing::TestWithParam<std::tuple<int, int>> {};

// Each symbol, in each colour, painted into a box in the middle of a larger sheet.
TEST_P(EverySymbol, PaintsInExactlyItsColourInsideTheBoxAlone) {
    const auto [symbol, symbolName] = kSymbols[std::get<0>(GetParam())];
    const QColor color = kColours[std::get<1>(GetParam())].first;
    const QRectF box(8, 8, 24, 24);
    QImage image = sheet(40, 40);
    {
        QPainter painter(&image);
        Icons::paint(painter, symbol, box, color);
    }
    const Ink ink = inkOf(image, color);
    EXPECT_TRUE(box.contains(ink.bounds))
        << symbolName << " spills out to " << ink.bounds.left() << "," << ink.bounds.top() << " "
        << ink.bounds.width() << "x" << ink.bounds.height();
    // Drawn at the box's scale: every symbol spans most of it one way or the other.
    EXPECT_GE(std::max(ink.bounds.width(), ink.bounds.height()), 16) << symbolName;
    // Full strength reaches the colour's own alpha and goes no further: a translucent colour
    // does not build up where strokes meet.
    EXPECT_NEAR(ink.strongest, color.alpha(), 1) << symbolName;
    EXPECT_GE(ink.atStrongest, 60) << symbolName;
    EXPECT_EQ(ink.offColour, 0) << symbolName;
}

INSTANTIATE_TEST_SUITE_P(Icons, EverySymbol,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(kSymbols.size())),
                                            ::testing::Range(0, static_cast<int>(kColours.size()))),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return std::string(kSymbols[std::get<0>(info.param)].second) + "_" +
                                    kColours[std::get<1>(info.param)].second;
                         });

TEST(Icons, EverySymbolIsItsOwnPicture) {
    std::array<QImage, kSymbols.size()> pictures;
    for (std::size_t i = 0; i < kSymbols.size(); ++i) {
        pictures[i] = sheet(24, 24, 1);
        QPainter painter(&pictures[i]);
        Icons::paint(painter, kSymbols[i].first, QRectF(0, 0, 24, 24), Qt::white);
    }
    for (std::size_t i = 0; i < kSymbols.size(); ++i)
        for (std::size_t j = i + 1; j < kSymbols.size(); ++j)
            EXPECT_NE(pictures[i], pictures[j]) << kSymbols[i].second << " " << kSymbols[j].second;
}

// The menu-bar window's frame is lucide's rect at x = 3 with a stroke of 2 units of 24: at 24
// points and two pixels a point, its left side covers pixels 4 to 7 in full and nothing beside;
// the bar below the top, y = 9 units, covers rows 16 to 19. The same pixels at 48 points on a
// plain sheet, and in a translucent colour.
TEST(Icons, StrokesAreTwoTwentyFourthsOfTheBoxAndSharpAtTheDevicePixels) {
    const struct {
        qreal ratio;
        qreal side;
        QColor color;
    } cases[] = {
        {2, 24, QColor(247, 248, 250)},
        {1, 48, QColor(247, 248, 250)},
        {2, 24, QColor(255, 255, 255, 150)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.color) + " at ratio " + std::to_string(c.ratio));
        QImage image = sheet(c.side, c.side, c.ratio);
        {
            QPainter painter(&image);
            Icons::paint(painter, Symbol::menuBar, QRectF(0, 0, c.side, c.side), c.color);
        }
        for (int x = 4; x <= 7; ++x)
            EXPECT_NEAR(image.pixelColor(x, 24).alpha(), c.color.alpha(), 1) << "column " << x;
        EXPECT_EQ(image.pixelColor(3, 24).alpha(), 0);
        EXPECT_EQ(image.pixelColor(8, 24).alpha(), 0);
        for (int y = 16; y <= 19; ++y)
            EXPECT_NEAR(image.pixelColor(24, y).alpha(), c.color.alpha(), 1) << "row " << y;
        EXPECT_EQ(image.pixelColor(24, 15).alpha(), 0);
        EXPECT_EQ(image.pixelColor(24, 20).alpha(), 0);
    }
}

TEST(Icons, PixmapHasTheSizeTimesTheRatioInPixels) {
    const struct {
        int size;
        qreal ratio;
        int pixels;
    } cases[] = {{24, 2, 48}, {16, 1.5, 24}, {20, 1, 20}};
    const QColor color(0x8E, 0x75, 0xB2);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " at " + std::to_string(c.ratio));
        const QPixmap pixmap = Icons::pixmap(Symbol::gear, c.size, color, c.ratio);
        EXPECT_EQ(pixmap.width(), c.pixels);
        EXPECT_EQ(pixmap.height(), c.pixels);
        EXPECT_EQ(pixmap.devicePixelRatio(), c.ratio);
        const Ink ink = inkOf(pixmap.toImage(), color);
        EXPECT_EQ(ink.strongest, 255);
        EXPECT_EQ(ink.offColour, 0);
        EXPECT_GT(ink.bounds.width(), c.size * 0.7);
    }
}

// Each mark in its colour, fitted to a box of another shape: in proportion and centred.
TEST(Icons, LogosPaintInTheirColoursInProportionAndCentred) {
    const struct {
        std::string_view provider;
        QRectF box;
        QColor color;
    } cases[] = {
        {"claude", QRectF(10, 8, 40, 24), QColor(0xD9, 0x77, 0x57)},
        {"gemini", QRectF(18, 0, 24, 40), QColor(0x8E, 0x75, 0xB2)},
        // OpenAI's own colour, #412991, would vanish on the panel's near-black.
        {"codex", QRectF(10, 8, 40, 24), QColor(247, 248, 250)},
        {"", QRectF(10, 8, 40, 24), QColor(247, 248, 250)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.provider));
        QImage image = sheet(60, 40);
        {
            QPainter painter(&image);
            EXPECT_TRUE(Icons::paintLogo(painter, c.provider, c.box));
        }
        const Ink ink = inkOf(image, c.color);
        const qreal side = std::min(c.box.width(), c.box.height());
        EXPECT_TRUE(c.box.contains(ink.bounds));
        EXPECT_EQ(ink.strongest, 255);
        EXPECT_GE(ink.atStrongest, 100);
        EXPECT_EQ(ink.offColour, 0);
        EXPECT_NEAR(ink.bounds.center().x(), c.box.center().x(), 1.0);
        EXPECT_NEAR(ink.bounds.center().y(), c.box.center().y(), 1.0);
        EXPECT_LE(ink.bounds.width(), side);
        EXPECT_LE(ink.bounds.height(), side);
        EXPECT_GE(std::max(ink.bounds.width(), ink.bounds.height()), side - 1.5);
    }
}

}  // namespace
}  // namespace omrivi::ui
