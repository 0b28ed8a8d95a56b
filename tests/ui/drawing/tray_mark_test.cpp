#include "ui/drawing/tray_mark.hpp"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <string>
#include <vector>

#include "pixels.hpp"

namespace omrivi::ui {
namespace {

using testing::lightness;
using testing::near;

constexpr RobotMood kMoods[] = {RobotMood::green, RobotMood::yellow, RobotMood::red,
                                RobotMood::unknown};
constexpr Appearance kAppearances[] = {Appearance::light, Appearance::dark};

// Where the pill lies in a square of `side` pixels: the lower 45 % from 20 pixels up, else the
// square's whole width and all but a pixel above and below.
QRect pillIn(int side) {
    if (side < TrayMark::kSmallestWithRobot)
        return QRect(0, 1, side, side - 2);
    const int height = qRound(side * 0.45);
    return QRect(0, side - height, side, height);
}

bool isInk(const QColor& color) {
    return color.alpha() > 200 && lightness(color) < 90;
}

std::string describe(int side, std::optional<int> used) {
    return std::to_string(side) + " px, " + (used ? std::to_string(*used) : "none");
}

TEST(TrayMark, ThePillTakesTheMoodsColour) {
    for (const Appearance appearance : kAppearances) {
        for (const RobotMood mood : kMoods) {
            const QColor expected = TrayMark::pillColor(mood, appearance);
            for (const int side : {16, 22, 32, 48, 64}) {
                SCOPED_TRACE(std::string(Mood::rawValue(mood)) + ", " + std::to_string(side) +
                             (appearance == Appearance::light ? " px, light" : " px, dark"));
                const QImage mark = TrayMark::image(mood, appearance, 7, side);
                const QRect pill = pillIn(side);
                // Both ends of the pill, level with its middle, away from the centred digit.
                const int middle = pill.top() + pill.height() / 2;
                EXPECT_TRUE(near(mark.pixelColor(1, middle), expected, 2));
                EXPECT_TRUE(near(mark.pixelColor(side - 2, middle), expected, 2));
            }
        }
    }
    // The known moods keep the robot's colours; the unknown one is an opaque grey on any panel.
    for (const Appearance appearance : kAppearances) {
        for (const RobotMood mood : {RobotMood::green, RobotMood::yellow, RobotMood::red})
            EXPECT_EQ(TrayMark::pillColor(mood, appearance), Mood::color(mood, appearance));
        const QColor grey = TrayMark::pillColor(RobotMood::unknown, appearance);
        EXPECT_EQ(grey.alpha(), 255);
        EXPECT_EQ(grey.red(), grey.green());
        EXPECT_EQ(grey.green(), grey.blue());
        EXPECT_GT(lightness(grey), 130);  // the dark dash stays readable on it
    }
}

TEST(TrayMark, DarkDigitsStandCentredInsideThePill) {
    const std::optional<int> values[] = {0, 7, 42, 88, 100, std::nullopt};
    for (const int side : {16, 22, 32, 48}) {
        std::vector<int> widths;
        for (const std::optional<int> used : values) {
            SCOPED_TRACE(describe(side, used));
            // On the dark appearance nothing but the digits is dark: the robot is white there.
            const QImage mark = TrayMark::image(RobotMood::red, Appearance::dark, used, side);
            const QRect pill = pillIn(side);
            int left = side, right = -1, top = side, bottom = -1, inkPixels = 0;
            double columns = 0;
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    if (!isInk(mark.pixelColor(x, y)))
                        continue;
                    EXPECT_TRUE(pill.contains(x, y)) << x << "," << y;
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    columns += x, ++inkPixels;
                }
            }
            ASSERT_GT(inkPixels, 0);
            // Clear of the pill's ends, and centred across it.
            EXPECT_GT(left, pill.left());
            EXPECT_LT(right, pill.right());
            EXPECT_NEAR(columns / inkPixels + 0.5, side / 2.0, 1.5);
            if (used) {
                // Digits fill most of the pill's height: they are what the tray is read for.
                EXPECT_GE(bottom - top + 1, pill.height() * 0.55);
                EXPECT_GE(inkPixels, side / 2);
            } else {
                EXPECT_LE(bottom - top + 1, std::max(2, side / 10));  // a dash
            }
            widths.push_back(right - left + 1);
        }
        // Three digits reach wider than one.
        EXPECT_GT(widths[4], widths[1]) << side << " px";
    }
}

TEST(TrayMark, TheRobotStandsAboveThePillFromTwentyPixelsUp) {
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        SCOPED_TRACE(side);
        const QImage mark = TrayMark::image(RobotMood::green, Appearance::dark, 42, side);
        const QRect pill = pillIn(side);
        // Solid white: the robot's outline; its longest run in a row is the frame's top bar.
        int outline = 0, longestRun = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0, run = 0; x < side; ++x) {
                const QColor color = mark.pixelColor(x, y);
                const bool white = color.alpha() > 230 && lightness(color) > 230;
                run = white ? run + 1 : 0;
                longestRun = std::max(longestRun, run);
                if (white) {
                    ++outline;
                    EXPECT_LT(y, pill.top()) << "the robot's white outline stays above the pill";
                }
            }
        }
        if (side < TrayMark::kSmallestWithRobot) {
            EXPECT_EQ(outline, 0) << "the number alone fills the smallest squares";
            continue;
        }
        // The frame's edges fall on whole pixels, so even the smallest robot has a solid bar.
        EXPECT_GE(longestRun, side / 4);
        // A clear row between the robot and the pill.
        for (int x = 0; x < side; ++x)
            EXPECT_EQ(mark.pixelColor(x, pill.top() - 1).alpha(), 0) << x;
        // The robot's face in the mood's colour, above the pill.
        const QColor green = Mood::color(RobotMood::green, Appearance::dark);
        bool face = false;
        for (int y = 0; y < pill.top() && !face; ++y)
            for (int x = 0; x < side && !face; ++x)
                face = near(mark.pixelColor(x, y), green, 40);
        EXPECT_TRUE(face);
    }
}

TEST(TrayMark, NothingIsDrawnOutsideTheSquare) {
    for (const double ratio : {1.0, 2.0}) {
        for (const int side : {16, 22, 32}) {
            for (const std::optional<int> used : {std::optional<int>(100), std::optional<int>()}) {
                SCOPED_TRACE(describe(side, used) + " at " + std::to_string(ratio));
                const int pixels = qRound(3 * side * ratio);
                QImage canvas(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
                canvas.setDevicePixelRatio(ratio);
                canvas.fill(Qt::transparent);
                {
                    QPainter painter(&canvas);
                    TrayMark::draw(painter, QRectF(side, side, side, side), RobotMood::red,
                                   Appearance::light, used);
                }
                const QRect square(qRound(side * ratio), qRound(side * ratio), qRound(side * ratio),
                                   qRound(side * ratio));
                int inside = 0, outside = 0;
                for (int y = 0; y < pixels; ++y)
                    for (int x = 0; x < pixels; ++x)
                        if (canvas.pixelColor(x, y).alpha() != 0)
                            ++(square.contains(x, y) ? inside : outside);
                EXPECT_EQ(outside, 0);
                EXPECT_GT(inside, side * side * ratio * ratio / 4);
            }
        }
    }
}

// The picture is laid out on the pixels it gets, whatever their density.
TEST(TrayMark, DrawnForThePixelsItGets) {
    const QImage plain = TrayMark::image(RobotMood::yellow, Appearance::light, 64, 44);
    const QImage dense = TrayMark::image(RobotMood::yellow, Appearance::light, 64, 44, 2);
    EXPECT_EQ(plain.size(), QSize(44, 44));
    EXPECT_EQ(dense.size(), QSize(44, 44));
    EXPECT_EQ(dense.devicePixelRatio(), 2);
    EXPECT_EQ(dense.deviceIndependentSize(), QSizeF(22, 22));
    EXPECT_EQ(dense.convertToFormat(QImage::Format_ARGB32),
              plain.convertToFormat(QImage::Format_ARGB32));
}

TEST(TrayMark, TheIconHoldsEverySizeTraysAskFor) {
    const QIcon icon = TrayMark::icon(RobotMood::green, Appearance::dark, 42);
    QList<QSize> expected;
    for (const int side : {16, 22, 24, 32, 48, 64})
        expected.append(QSize(side, side));
    EXPECT_EQ(icon.availableSizes(), expected);
    for (const QSize& size : expected) {
        SCOPED_TRACE(size.width());
        const QImage shown = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(shown, TrayMark::image(RobotMood::green, Appearance::dark, 42, size.width())
                             .convertToFormat(QImage::Format_ARGB32));
    }
}

TEST(TrayMark, TheLabelIsTheNumberWithoutItsSignOrADash) {
    const struct {
        std::optional<int> used;
        const char* label;
    } cases[] = {
        {std::nullopt, "\u2014"}, {0, "0"}, {7, "7"}, {100, "100"}, {130, "100"}, {-4, "0"}};
    for (const auto& c : cases)
        EXPECT_EQ(TrayMark::label(c.used), QString::fromUtf8(c.label));
}

}  // namespace
}  // namespace omrivi::ui
