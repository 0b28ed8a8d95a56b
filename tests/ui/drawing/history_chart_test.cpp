// The history chart recipe on its own: where the steps, the gaps and the reset marks fall, and
// that nothing leaves the plot.

#include "ui/drawing/history_chart.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "pixels.hpp"

namespace omrivi::ui {
namespace {

using testing::near;
using testing::pixelAt;

const QColor kLine(230, 120, 80);
const QRectF kBounds(0, 0, 330, 120);

// An hour of ten-minute readings from 0 to 6000 seconds.
HistoryChart::Data hour() {
    HistoryChart::Data data;
    data.start = 0;
    data.end = 6000;
    data.gap = 1000;
    return data;
}

QImage draw(const HistoryChart::Data& data) {
    QImage image(QSize(330, 120) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    QPainter painter(&image);
    HistoryChart::paint(painter, kBounds, data,
                        {kLine, QColor(255, 255, 255, 20), QColor(255, 255, 255, 160),
                         QColor(200, 200, 200), QFont()});
    return image;
}

// The line's pixel at a moment and percentage (a little inside its 1.5-point stroke).
QColor lineAt(const QImage& image, const HistoryChart::Data& data, double moment, double used) {
    return pixelAt(image,
                   HistoryChart::position(HistoryChart::plotArea(kBounds), data, moment, used));
}

struct StepCase {
    const char* name;
    std::vector<HistoryChart::Run> runs;
    std::vector<std::pair<double, double>> lit;    // (moment, percentage) on the line
    std::vector<std::pair<double, double>> clear;  // ... and off it
};

TEST(HistoryChart, StepsHoldUntilTheNextReadingAndBreakAtGaps) {
    const StepCase cases[] = {
        {"one run across the span", {{0, 6000, 50}}, {{3000, 50}}, {{3000, 20}}},
        // The earlier value holds until the later run was first seen, then steps.
        {"a step within the gap allowed",
         {{0, 2000, 20}, {2600, 6000, 60}},
         {{2300, 20}, {2600, 40}, {4000, 60}},
         {{2300, 60}}},
        {"a gap too long",
         {{0, 2000, 20}, {3500, 6000, 60}},
         {{1000, 20}, {4000, 60}},
         {{2700, 20}, {2700, 60}, {3500, 40}}},
        // Runs beyond the span are cut at its edges; a percentage beyond 100 stays on the top.
        {"runs beyond the span",
         {{-5000, 1000, 30}, {1200, 9000, 130}},
         {{500, 30}, {5000, 100}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = hour();
        data.runs = c.runs;
        const QImage image = draw(data);
        for (const auto& [moment, used] : c.lit)
            EXPECT_TRUE(near(lineAt(image, data, moment, used), kLine, 60))
                << moment << " s, " << used
                << " %: " << ::testing::PrintToString(lineAt(image, data, moment, used));
        for (const auto& [moment, used] : c.clear)
            EXPECT_FALSE(near(lineAt(image, data, moment, used), kLine, 90))
                << moment << " s, " << used << " %";
        // Nothing of the line right of the plot, where the chart has no room.
        for (int y = 0; y < image.height(); ++y)
            EXPECT_FALSE(near(image.pixelColor(image.width() - 1, y), kLine, 90)) << y;
    }
}

TEST(HistoryChart, MarksResetsWithinTheSpanOnly) {
    auto data = hour();
    data.resets = {3000, -100, 7000};
    const QImage image = draw(data);
    const QRectF plot = HistoryChart::plotArea(kBounds);
    const auto litAlong = [&](double moment) {
        int lit = 0;
        for (double used = 2; used < 98; used += 1)
            lit += testing::lightness(lineAt(image, data, moment, used)) > 60;
        return lit;
    };
    EXPECT_GT(litAlong(3000), 30);  // dashed: about half of it
    EXPECT_LT(litAlong(3000), 70);
    EXPECT_EQ(litAlong(3000 + 6000 / plot.width() * 3), 0);
    EXPECT_EQ(HistoryChart::position(plot, data, 0, 0), plot.bottomLeft());
    EXPECT_EQ(HistoryChart::position(plot, data, 6000, 100), plot.topRight());
}

}  // namespace
}  // namespace omrivi::ui
