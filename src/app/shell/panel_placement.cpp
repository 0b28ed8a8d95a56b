#include "app/shell/panel_placement.hpp"

#include <QByteArray>
#include <QList>
#include <algorithm>

namespace omrivi::app {
namespace {

// Keeps [start, start + length) inside [low + margin, high - margin], the low side winning.
int clampInto(int start, int length, int low, int high) {
    return std::max(low + kScreenMargin, std::min(start, high - length - kScreenMargin));
}

}  // namespace

QPoint placePanel(const QRect& anchor, const QSize& panel, const QRect& available) {
    const int centredX = anchor.left() + anchor.width() / 2 - panel.width() / 2;
    const int x = clampInto(centredX, panel.width(), available.left(), available.right() + 1);
    // Below an icon in the upper half of the screen, above one in the lower half.
    const bool upperHalf =
        anchor.top() + anchor.height() / 2 < available.top() + available.height() / 2;
    const int y =
        upperHalf ? anchor.bottom() + 1 + kPanelGap : anchor.top() - kPanelGap - panel.height();
    return {x, clampInto(y, panel.height(), available.top(), available.bottom() + 1)};
}

}  // namespace omrivi::app

namespace omrivi::app {

Qt::Edges waylandTrayCorner() {
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    const bool plasma = desktop.split(':').contains("KDE");
    return Qt::RightEdge | (plasma ? Qt::BottomEdge : Qt::TopEdge);
}

}  // namespace omrivi::app
