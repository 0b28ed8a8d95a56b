// The application's icon as the build renders it for the icon theme: every size from the
// drawing recipe, and the scalable picture drawing the same.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <string>

#include "pixels.hpp"
#include "ui/drawing/app_icon.hpp"

namespace omrivi {
namespace {

// The root of the icon theme tree the build writes; each size sits under NxN/apps.
const std::string kHicolor = OMRIVI_HICOLOR;

// Converts both sides to one format, so the comparison weighs pixels rather than storage formats.
QImage argb(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

TEST(AppIcons, EverySizeIsTheRecipeAtThatSize) {
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(side);
        const std::string size = std::to_string(side);
        const QImage written(
            QString::fromStdString(kHicolor + "/" + size + "x" + size + "/apps/omrivi.png"));
        ASSERT_FALSE(written.isNull());
        EXPECT_EQ(written.size(), QSize(side, side));
        EXPECT_TRUE(written.hasAlphaChannel());
        // Requires exact equality: each written PNG must match the recipe at that size, pixel for
        // pixel.
        EXPECT_EQ(argb(written), argb(ui::AppIcon::image(side)));
    }
}

TEST(AppIcons, TheScalablePictureDrawsLikeTheLargestOne) {
    QSvgRenderer renderer(QString::fromStdString(kHicolor + "/scalable/apps/omrivi.svg"));
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.viewBox(), QRect(0, 0, 256, 256));
    EXPECT_EQ(renderer.defaultSize(), QSize(256, 256));
    // Checks the picture scaled down to 48 and at its own 256.
    for (const int side : {48, 256}) {
        SCOPED_TRACE(side);
        QImage rendered(side, side, QImage::Format_ARGB32_Premultiplied);
        rendered.fill(Qt::transparent);
        {
            QPainter painter(&rendered);
            // The painter ends when the block closes, so drawing is finished before any pixel is
            // read.
            renderer.render(&painter);
        }
        const QImage expected = argb(ui::AppIcon::image(side));
        rendered = argb(rendered);
        int differing = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                differing +=
                    !ui::testing::near(rendered.pixelColor(x, y), expected.pixelColor(x, y), 4);
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace
}  // namespace omrivi
