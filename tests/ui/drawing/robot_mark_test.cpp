#include "ui/drawing/robot_mark.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "pixels.hpp"

namespace omrivi::ui {
namespace {

using testing::lightness;
using testing::near;
using testing::pixelAt;

// Points of the robot's 24 x 24 grid (y upwards) in a robot drawn into `target` (y downwards).
QPointF onGrid(const QRectF& target, double gx, double gy) {
    return {target.left() + gx * target.width() / 24, target.bottom() - gy * target.height() / 24};
}

// The middles of the shapes, and places that must stay empty.
constexpr QPointF kLeftEye{7.75, 10}, kRightEye{15.15, 10}, kMouth{11.5, 6.05};
constexpr QPointF kFrameLeft{2.45, 10}, kFrameTop{11.5, 16.45}, kEar{22.8, 9.35};
constexpr QPointF kAntennaTip{18.55, 21.55}, kAntennaStalk{18.55, 17};
constexpr QPointF kFace{11.5, 12}, kLeftOfHead{0.6, 9.35}, kLeftOfAntenna{5, 21.55};

QColor at(const QImage& image, double side, QPointF grid) {
    return pixelAt(image, onGrid(QRectF(0, 0, side, side), grid.x(), grid.y()));
}

TEST(RobotMark, ShapesSitOnTheGridWithYUpAndTheEarAndAntennaOnTheRight) {
    const double side = 24;
    const QImage image = RobotMark::image(RobotMood::green, Appearance::light, side, 10);
    ASSERT_EQ(image.size(), QSize(240, 240));
    const QColor green = Mood::color(RobotMood::green, Appearance::light);
    for (const QPointF face : {kLeftEye, kRightEye, kMouth})
        EXPECT_EQ(at(image, side, face).rgba(), green.rgba()) << face.x() << "," << face.y();
    for (const QPointF outline : {kFrameLeft, kFrameTop, kEar, kAntennaTip, kAntennaStalk})
        EXPECT_EQ(at(image, side, outline), QColor(Qt::black)) << outline.x() << "," << outline.y();
    // The face inside the frame is cut out; nothing stands on the left.
    for (const QPointF empty : {kFace, kLeftOfHead, kLeftOfAntenna})
        EXPECT_EQ(at(image, side, empty).alpha(), 0) << empty.x() << "," << empty.y();
    // Upside down, the eyes would reach higher and the mouth would stand above the frame.
    EXPECT_EQ(at(image, side, {7.75, 14}).alpha(), 0);
    EXPECT_EQ(at(image, side, {11.5, 24 - 6.05}).alpha(), 0);
}

TEST(RobotMark, OutlineFollowsTheAppearanceAndTheFaceTheMood) {
    const double side = 22;
    for (const RobotMood mood :
         {RobotMood::green, RobotMood::yellow, RobotMood::red, RobotMood::unknown}) {
        SCOPED_TRACE(std::string(Mood::rawValue(mood)));
        const QImage light = RobotMark::image(mood, Appearance::light, side, 8);
        const QImage dark = RobotMark::image(mood, Appearance::dark, side, 8);
        EXPECT_EQ(at(light, side, kFrameLeft), QColor(Qt::black));
        EXPECT_EQ(at(dark, side, kFrameLeft), QColor(Qt::white));
        for (const QPointF face : {kLeftEye, kRightEye, kMouth}) {
            EXPECT_TRUE(near(at(light, side, face), Mood::color(mood, Appearance::light)));
            EXPECT_TRUE(near(at(dark, side, face), Mood::color(mood, Appearance::dark)));
        }
    }
}

// The shapes are drawn at the size asked for, not scaled up from a small picture: edges stay
// one pixel wide at any pixel density.
TEST(RobotMark, SharpAtEveryPixelDensity) {
    for (const double ratio : {1.0, 2.0, 3.0, 8.0}) {
        SCOPED_TRACE(ratio);
        const QImage image = RobotMark::image(RobotMood::red, Appearance::dark, 22, ratio);
        EXPECT_EQ(image.width(), qRound(22 * ratio));
        EXPECT_EQ(image.devicePixelRatio(), ratio);
        // Across the frame's left bar at mid height: a run of white pixels with at most one
        // blended pixel on each side.
        const int row = qRound(image.height() * (1 - 10.0 / 24));
        int partial = 0, full = 0;
        for (int x = 0; x < qRound(5.0 / 24 * image.width()); ++x) {
            const int alpha = image.pixelColor(x, row).alpha();
            partial += alpha > 0 && alpha < 255;
            full += alpha == 255;
        }
        EXPECT_LE(partial, 2);
        EXPECT_GE(full, qRound(2.5 / 24 * image.width()) - 2);
    }
}

// The sheet's layout, y upwards from its bottom edge, at two pixels a point.
struct Column {
    int value;
    RobotMood mood;
};
constexpr std::array<Column, 4> kColumns{{
    {75, RobotMood::green},
    {50, RobotMood::yellow},
    {30, RobotMood::yellow},
    {29, RobotMood::red},
}};

QPointF onSheet(double x, double y) {
    return {x, RobotMark::kSheetHeight - y};
}

class SampleSheet : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { sheet_ = new QImage(RobotMark::sampleSheet(2)); }
    static void TearDownTestSuite() { delete sheet_; }
    static const QImage& sheet() { return *sheet_; }

    // A grid point of the robot of `side` points in `column` of the band at `bottom`.
    static QColor robotAt(double bottom, std::size_t column, double side, QPointF grid) {
        const double x = 22 + 180.0 * static_cast<double>(column);
        const double y = bottom + (side > 30 ? 59 : 20);
        return pixelAt(sheet(), onSheet(x + grid.x() * side / 24, y + grid.y() * side / 24));
    }

  private:
    static inline QImage* sheet_ = nullptr;
};

TEST_F(SampleSheet, Is720By240PointsAtTwoPixelsAPoint) {
    EXPECT_EQ(sheet().size(), QSize(1440, 480));
    EXPECT_EQ(sheet().devicePixelRatio(), 2.0);
}

TEST_F(SampleSheet, LightBandAboveDarkBand) {
    EXPECT_TRUE(near(pixelAt(sheet(), onSheet(700, 235)), QColor(245, 245, 245)));
    EXPECT_TRUE(near(pixelAt(sheet(), onSheet(700, 125)), QColor(245, 245, 245)));
    EXPECT_TRUE(near(pixelAt(sheet(), onSheet(700, 115)), QColor(31, 31, 31)));
    EXPECT_TRUE(near(pixelAt(sheet(), onSheet(700, 5)), QColor(31, 31, 31)));
}

TEST_F(SampleSheet, EyesAreGreenYellowYellowRedInBothBandsAtBothSizes) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const double bottom = appearance == Appearance::light ? 120 : 0;
        for (std::size_t column = 0; column < kColumns.size(); ++column) {
            const QColor expected = Mood::color(kColumns[column].mood, appearance);
            for (const double side : {44.0, 22.0}) {
                SCOPED_TRACE(::testing::Message()
                             << "band " << bottom << " column " << column << " side " << side);
                for (const QPointF face : {kLeftEye, kRightEye})
                    EXPECT_TRUE(near(robotAt(bottom, column, side, face), expected));
            }
        }
    }
}

TEST_F(SampleSheet, OutlineIsDarkOnTheLightBandAndLightOnTheDarkBand) {
    for (std::size_t column = 0; column < kColumns.size(); ++column) {
        for (const double side : {44.0, 22.0}) {
            SCOPED_TRACE(::testing::Message() << "column " << column << " side " << side);
            EXPECT_LT(lightness(robotAt(120, column, side, kFrameLeft)), 20);
            EXPECT_GT(lightness(robotAt(0, column, side, kFrameLeft)), 235);
            EXPECT_LT(lightness(robotAt(120, column, side, kEar)), 20);
            EXPECT_GT(lightness(robotAt(0, column, side, kEar)), 235);
            // The face shows the band through it.
            EXPECT_TRUE(near(robotAt(120, column, side, kFace), QColor(245, 245, 245)));
            EXPECT_TRUE(near(robotAt(0, column, side, kFace), QColor(31, 31, 31)));
        }
    }
}

// The extreme lightness of the pixels in a rectangle of the sheet (points, y upwards) and how
// many differ from the band.
struct Ink {
    int darkest = 255, lightest = 0, pixels = 0;
};
Ink inkIn(const QImage& sheet, double x, double y, double width, double height, int band) {
    Ink ink;
    const QPointF topLeft = onSheet(x, y + height);
    for (int py = qRound(topLeft.y() * 2); py < qRound((topLeft.y() + height) * 2); ++py) {
        for (int px = qRound(x * 2); px < qRound((x + width) * 2); ++px) {
            const int value = lightness(sheet.pixelColor(px, py));
            ink.darkest = std::min(ink.darkest, value);
            ink.lightest = std::max(ink.lightest, value);
            ink.pixels += std::abs(value - band) > 60;
        }
    }
    return ink;
}

TEST_F(SampleSheet, LabelsAreBlackOnLightAndWhiteOnDarkBesideEachRobot) {
    for (std::size_t column = 0; column < kColumns.size(); ++column) {
        SCOPED_TRACE(kColumns[column].value);
        const double x = 22 + 180.0 * static_cast<double>(column);
        // The 20-point label right of the large robot, the 13-point one right of the small.
        const Ink largeLight = inkIn(sheet(), x + 55, 120 + 67, 70, 24, 245);
        const Ink smallLight = inkIn(sheet(), x + 28, 120 + 23, 45, 16, 245);
        const Ink largeDark = inkIn(sheet(), x + 55, 67, 70, 24, 31);
        const Ink smallDark = inkIn(sheet(), x + 28, 23, 45, 16, 31);
        for (const Ink& ink : {largeLight, smallLight})
            EXPECT_LT(ink.darkest, 20);
        for (const Ink& ink : {largeDark, smallDark})
            EXPECT_GT(ink.lightest, 235);
        EXPECT_GT(largeLight.pixels, smallLight.pixels);
        EXPECT_GT(smallLight.pixels, 40);
        EXPECT_NEAR(largeLight.pixels, largeDark.pixels, largeLight.pixels / 5);
    }
    // Nothing is written between the columns.
    EXPECT_EQ(inkIn(sheet(), 22 + 150, 120, 30, 120, 245).pixels, 0);
}

}  // namespace
}  // namespace omrivi::ui
