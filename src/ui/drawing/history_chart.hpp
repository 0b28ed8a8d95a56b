#pragma once

// One usage window's history as a chart: the used percentage over a span of time as steps
// (it holds until the next reading differs), filled below, broken where nothing was read for
// a while, with the moments the window reset marked by dashed lines; a light grid at 0, 50 and
// 100 % and the day marks below. Plain values in, pixels out.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;

namespace omrivi::ui::HistoryChart {

// Moments are seconds since 1970.
struct Run {
    double from = 0;  // first seen
    double to = 0;    // last seen
    double used = 0;  // percentage, 0 to 100
};

struct Tick {
    double at = 0;
    QString label;  // under the mark; may be empty
};

struct Data {
    double start = 0;       // the left edge
    double end = 0;         // the right edge: now
    std::vector<Run> runs;  // in the order of their moments
    std::vector<double> resets;
    std::vector<Tick> ticks;
    // Readings further apart than this leave a gap instead of a step.
    double gap = 3600;
};

struct Look {
    QColor line;   // the used line; the fill below it is the same, faint
    QColor grid;   // the grid and the day marks
    QColor reset;  // the reset marks
    QColor label;  // the percentages and the days
    QFont font;
};

// The labels' room around the plot: left for the percentages, below for the days.
inline constexpr double kLeftMargin = 30;
inline constexpr double kBottomMargin = 16;

// Draws the chart into `bounds`.
void paint(QPainter& painter, const QRectF& bounds, const Data& data, const Look& look);

// Where the plot stands in `bounds`, and where a moment and a percentage fall in it.
QRectF plotArea(const QRectF& bounds);
QPointF position(const QRectF& plot, const Data& data, double moment, double used);

}  // namespace omrivi::ui::HistoryChart
