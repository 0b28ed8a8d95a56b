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

using testing::contrastRatio;
using testing::lightness;
using testing::near;
using testing::over;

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
    for (const RobotMood mood : kMoods) {
        const QColor expected = TrayMark::pillColor(mood);
        for (const int side : {16, 22, 32, 48, 64}) {
            SCOPED_TRACE(std::string(Mood::rawValue(mood)) + ", " + std::to_string(side) + " px");
            const QImage mark = TrayMark::image(mood, 7, side);
            const QRect pill = pillIn(side);
            // Both ends of the pill, level with its middle, away from the centred digit.
            const int middle = pill.top() + pill.height() / 2;
            EXPECT_TRUE(near(mark.pixelColor(1, middle), expected, 2));
            EXPECT_TRUE(near(mark.pixelColor(side - 2, middle), expected, 2));
        }
    }
    // The known moods keep the robot's colours; the unknown one is an opaque grey on any panel.
    for (const Appearance appearance : kAppearances)
        for (const RobotMood mood : {RobotMood::green, RobotMood::yellow, RobotMood::red})
            EXPECT_EQ(TrayMark::pillColor(mood), Mood::color(mood, appearance));
    const QColor grey = TrayMark::pillColor(RobotMood::unknown);
    EXPECT_EQ(grey.alpha(), 255);
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
    EXPECT_GT(lightness(grey), 130);  // the dark dash stays readable on it
}

// The dark pixels of the pill that the pill's own colour parts from its edge: its digits, apart
// from the dark edge that a pill alone has.
std::vector<QPoint> digitInk(const QImage& mark, const QRect& pill, const QColor& fill) {
    std::vector<QPoint> edge, ink;
    std::vector<bool> seen(std::size_t(pill.width() * pill.height()), false);
    const auto at = [&](QPoint point) {
        return seen.begin() + (point.y() - pill.top()) * pill.width() + point.x() - pill.left();
    };
    const auto visit = [&](QPoint point) {
        if (!pill.contains(point) || *at(point))
            return;
        QColor color = mark.pixelColor(point);
        const bool drawn = color.alpha() > 0;
        color.setAlpha(255);
        if (drawn && !near(color, fill, 60))
            *at(point) = true, edge.push_back(point);
    };
    for (int x = pill.left(); x <= pill.right(); ++x)
        visit({x, pill.top()}), visit({x, pill.bottom()});
    for (int y = pill.top(); y <= pill.bottom(); ++y)
        visit({pill.left(), y}), visit({pill.right(), y});
    for (std::size_t next = 0; next < edge.size(); ++next)
        for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
            visit(edge[next] + step);
    for (int y = pill.top(); y <= pill.bottom(); ++y)
        for (int x = pill.left(); x <= pill.right(); ++x)
            if (isInk(mark.pixelColor(x, y)) && !*at({x, y}))
                ink.emplace_back(x, y);
    return ink;
}

TEST(TrayMark, DarkDigitsStandCentredInsideThePill) {
    const std::optional<int> values[] = {0, 7, 42, 88, 100, std::nullopt};
    for (const int side : {16, 22, 32, 48}) {
        std::vector<int> widths;
        const QRect pill = pillIn(side);
        const QImage other = TrayMark::image(RobotMood::red, 55, side);
        for (const std::optional<int> used : values) {
            SCOPED_TRACE(describe(side, used));
            const QImage mark = TrayMark::image(RobotMood::red, used, side);
            // The label changes nothing outside the pill.
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    if (!pill.contains(x, y)) {
                        EXPECT_EQ(mark.pixel(x, y), other.pixel(x, y)) << x << "," << y;
                    }
                }
            }
            const std::vector<QPoint> ink =
                digitInk(mark, pill, TrayMark::pillColor(RobotMood::red));
            ASSERT_FALSE(ink.empty());
            int left = side, right = -1, top = side, bottom = -1;
            double columns = 0;
            for (const QPoint point : ink) {
                left = std::min(left, point.x()), right = std::max(right, point.x());
                top = std::min(top, point.y()), bottom = std::max(bottom, point.y());
                columns += point.x();
            }
            const auto inkPixels = static_cast<int>(ink.size());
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
        const QImage mark = TrayMark::image(RobotMood::green, 42, side);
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

// Nothing tells the bar's colour (a theme's palette need not be the bar's), so the picture is
// the same on every bar and must read on each: over black, #202020, mid-grey and #f0f0f0, a
// fifth or more of the robot's pixels (not only its eyes, nor the pill below it) stand out
// from the bar at a contrast of 3:1 or more, spread over four fifths of its width and height, so
// that they draw its outline. Where the pill stands alone it is the picture's outline, and the
// same holds of it.
TEST(TrayMark, ThePictureReadsOnEveryBar) {
    for (const QRgb bar : TrayMark::kSampleBars) {
        for (const int side : {16, 22, 24, 32}) {
            for (const RobotMood mood : kMoods) {
                const std::optional<int> used =
                    mood == RobotMood::unknown ? std::nullopt : std::optional<int>(42);
                SCOPED_TRACE(QColor(bar).name().toStdString() + ", " + describe(side, used) + ", " +
                             std::string(Mood::rawValue(mood)));
                const QImage mark = TrayMark::image(mood, used, side);
                const bool robot = side >= TrayMark::kSmallestWithRobot;
                const QRect shape = robot ? QRect(0, 0, side, pillIn(side).top()) : pillIn(side);
                QRect drawn, standingOut;
                int drawnPixels = 0, standingOutPixels = 0;
                for (int y = shape.top(); y <= shape.bottom(); ++y) {
                    for (int x = shape.left(); x <= shape.right(); ++x) {
                        const QColor color = mark.pixelColor(x, y);
                        if (color.alpha() == 0)
                            continue;
                        ++drawnPixels;
                        if (color.alpha() >= 128)  // its extent: what is drawn half opaque or more
                            drawn |= QRect(x, y, 1, 1);
                        if (contrastRatio(over(color, QColor(bar)), QColor(bar)) >= 3)
                            standingOut |= QRect(x, y, 1, 1), ++standingOutPixels;
                    }
                }
                ASSERT_GT(drawnPixels, side);
                EXPECT_GE(standingOutPixels, drawnPixels / 5);
                EXPECT_GE(standingOut.width(), drawn.width() * 0.8) << "too narrow to outline it";
                EXPECT_GE(standingOut.height(), drawn.height() * 0.8) << "too low to outline it";
            }
        }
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
                    TrayMark::draw(painter, QRectF(side, side, side, side), RobotMood::red, used);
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
    const QImage plain = TrayMark::image(RobotMood::yellow, 64, 44);
    const QImage dense = TrayMark::image(RobotMood::yellow, 64, 44, 2);
    EXPECT_EQ(plain.size(), QSize(44, 44));
    EXPECT_EQ(dense.size(), QSize(44, 44));
    EXPECT_EQ(dense.devicePixelRatio(), 2);
    EXPECT_EQ(dense.deviceIndependentSize(), QSizeF(22, 22));
    EXPECT_EQ(dense.convertToFormat(QImage::Format_ARGB32),
              plain.convertToFormat(QImage::Format_ARGB32));
}

TEST(TrayMark, TheIconHoldsEverySizeTraysAskFor) {
    const QIcon icon = TrayMark::icon(RobotMood::green, 42);
    QList<QSize> expected;
    for (const int side : {16, 22, 24, 32, 48, 64})
        expected.append(QSize(side, side));
    EXPECT_EQ(icon.availableSizes(), expected);
    for (const QSize& size : expected) {
        SCOPED_TRACE(size.width());
        const QImage shown = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(shown, TrayMark::image(RobotMood::green, 42, size.width())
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
