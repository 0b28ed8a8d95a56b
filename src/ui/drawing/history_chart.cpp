/*
 * Paints a usage history into a rectangle. paint reserves the label margins through plotArea and
 * draws the grid and the day marks. It then clips to the plot, fills and strokes each gap-free
 * stretch of step points from stretches, and finally adds the dashed reset lines on top. position
 * is the one mapping from a moment and a percentage to a pixel, and every part goes through it, so
 * lines, fills and marks stay aligned.
 */
#include "ui/drawing/history_chart.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace omrivi::ui::HistoryChart {
namespace {

QColor faint(QColor color, double opacity) {
    // The existing alpha is scaled, so a colour at alpha 0.5 faded by 0.18 ends at 0.09.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

// The steps of the runs that touch the span, one path per stretch without a gap.
std::vector<QPolygonF> stretches(const QRectF& plot, const Data& data) {
    std::vector<QPolygonF> list;
    QPolygonF current;
    const Run* previous = nullptr;
    for (const Run& run : data.runs) {
        // A run that touches the span is kept but cut to [start, end].
        if (run.to < data.start || run.from > data.end)
            continue;
        const double from = std::max(run.from, data.start);
        const double to = std::min(run.to, data.end);
        // The break is measured on the unclipped moments. With previous->to 1000, run.from 5000
        // and a gap of 3600, 4000 > 3600 starts a new stretch.
        if (previous && run.from - previous->to > data.gap && !current.isEmpty()) {
            list.push_back(current);
            current.clear();
        }
        // Within a stretch the earlier value holds until this run was first seen.
        if (!current.isEmpty())
            current << QPointF(position(plot, data, from, previous->used).x(), current.back().y());
        // Each run adds a flat segment from its first to its last sighting.
        current << position(plot, data, from, run.used) << position(plot, data, to, run.used);
        previous = &run;
    }
    if (!current.isEmpty())
        list.push_back(current);
    return list;
}

void paintGrid(QPainter& painter, const QRectF& plot, const Data& data, const Look& look) {
    painter.setFont(look.font);
    const QFontMetricsF metrics(look.font);
    for (int percent : {0, 50, 100}) {
        // Only the y of the returned point is used; data.start just fills the moment argument.
        const double y = position(plot, data, data.start, percent).y();
        painter.setPen(QPen(look.grid, 1));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        const QString label = QString::number(percent) + "%";
        painter.setPen(look.label);
        // The label's right edge sits 5 px left of the plot. Its baseline is half a cap height
        // below the line, which centres the digits on it.
        painter.drawText(QPointF(plot.left() - 5 - metrics.horizontalAdvance(label),
                                 y + metrics.capHeight() / 2),
                         label);
    }
    for (const Tick& tick : data.ticks) {
        if (tick.at < data.start || tick.at > data.end)
            continue;
        const double x = position(plot, data, tick.at, 0).x();
        painter.setPen(QPen(faint(look.grid, 0.6), 1));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom() + 3));
        if (tick.label.isEmpty())
            continue;
        const double width = metrics.horizontalAdvance(tick.label);
        const double left =
            std::clamp(x - width / 2, plot.left() - kLeftMargin, plot.right() - width);
        painter.setPen(look.label);
        painter.drawText(QPointF(left, plot.bottom() + 4 + metrics.ascent()), tick.label);
    }
}

void paintResets(QPainter& painter, const QRectF& plot, const Data& data, const Look& look) {
    QPen pen(look.reset, 1, Qt::DashLine);
    pen.setDashPattern({3, 3});
    painter.setPen(pen);
    for (double reset : data.resets) {
        if (reset < data.start || reset > data.end)
            continue;
        const double x = position(plot, data, reset, 0).x();
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
}

}  // namespace

QRectF plotArea(const QRectF& bounds) {
    // The plot keeps 30 px on the left, 4 on top, 2 on the right and 16 at the bottom.
    return bounds.adjusted(kLeftMargin, 4, -2, -kBottomMargin);
}

QPointF position(const QRectF& plot, const Data& data, double moment, double used) {
    // The span is at least one second, so start == end cannot divide by zero.
    const double span = std::max(data.end - data.start, 1.0);
    const double x = plot.left() + plot.width() * (moment - data.start) / span;
    // The y axis is inverted because Qt's y grows downwards. With a bottom of 120 and a height of
    // 100, 25 % lands at y 95. Out-of-range values are pinned to the edges, but x is not clamped.
    const double y = plot.bottom() - plot.height() * std::clamp(used, 0.0, 100.0) / 100;
    return {x, y};
}

void paint(QPainter& painter, const QRectF& bounds, const Data& data, const Look& look) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotArea(bounds);
    paintGrid(painter, plot, data, look);
    // The clip is a little larger than the plot, so a 1.5 px line at 0 % or 100 % is not cut in
    // half.
    painter.setClipRect(plot.adjusted(-1, -2, 1, 1));
    for (const QPolygonF& stretch : stretches(plot, data)) {
        QPainterPath area;
        // The area drops from the stretch's first x to the plot bottom and closes back there,
        // filling only under the stretch.
        area.moveTo(stretch.front().x(), plot.bottom());
        for (const QPointF& point : stretch)
            area.lineTo(point);
        area.lineTo(stretch.back().x(), plot.bottom());
        area.closeSubpath();
        painter.fillPath(area, faint(look.line, 0.18));
        // Flat caps and miter joins keep the step corners square.
        painter.setPen(QPen(look.line, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(stretch);
    }
    // Reset lines come last, so they lie over the fill, still inside the clip.
    paintResets(painter, plot, data, look);
    painter.restore();
}

}  // namespace omrivi::ui::HistoryChart
