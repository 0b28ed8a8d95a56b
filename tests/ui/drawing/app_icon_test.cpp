#include "ui/drawing/app_icon.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "pixels.hpp"
#include "ui/drawing/robot_mood.hpp"

namespace omrivi::ui {
namespace {

using testing::near;

TEST(AppIcon, TheGreenRobotOnAPlateInThePanelsColours) {
    const QColor green = Mood::color(RobotMood::green, Appearance::dark);
    for (const int side : {16, 24, 32, 48, 256}) {
        SCOPED_TRACE(side);
        const QImage icon = AppIcon::image(side);
        ASSERT_EQ(icon.size(), QSize(side, side));
        // Rounded corners (a trace of antialiasing at most); from 32 pixels up a margin all round.
        EXPECT_LE(icon.pixelColor(0, 0).alpha(), 8);
        EXPECT_LE(icon.pixelColor(side - 1, side - 1).alpha(), 8);
        const int margin = side >= 32 ? side / 16 : 0;
        if (margin > 1) {
            EXPECT_EQ(icon.pixelColor(side / 2, margin - 1).alpha(), 0);
        }
        // The plate darkens from top to bottom, along its left edge where the robot is not.
        const int edge = margin + side / 12;
        EXPECT_TRUE(near(icon.pixelColor(edge, side / 2 - side / 4), AppIcon::plateTop(), 6));
        EXPECT_TRUE(near(icon.pixelColor(edge, side / 2 + side / 4), AppIcon::plateBottom(), 6));
        EXPECT_TRUE(near(icon.pixelColor(side / 2, margin), AppIcon::plateTop(), 6));
        EXPECT_TRUE(near(icon.pixelColor(side / 2, side - 1 - margin), AppIcon::plateBottom(), 6));
        // The white robot, centred, with its green face inside its outline.
        QRect white, face;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const QColor color = icon.pixelColor(x, y);
                if (near(color, Qt::white, 10))
                    white |= QRect(x, y, 1, 1);
                if (near(color, green, 10))
                    face |= QRect(x, y, 1, 1);
            }
        }
        ASSERT_FALSE(white.isEmpty());
        ASSERT_FALSE(face.isEmpty());
        EXPECT_NEAR(white.center().x() + 0.5, side / 2.0, side * 0.06);
        EXPECT_NEAR(white.center().y() + 0.5, side / 2.0, side * 0.08);
        EXPECT_GT(white.width(), (side - 2 * margin) * 0.55);
        EXPECT_LT(white.width(), side - 2 * margin);
        EXPECT_TRUE(white.contains(face));
    }
}

}  // namespace
}  // namespace omrivi::ui
