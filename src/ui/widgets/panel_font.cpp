#include "ui/widgets/panel_font.hpp"

#include <QApplication>

namespace omrivi::ui {

QFont panelFont(double points, QFont::Weight weight) {
    QFont font = QApplication::font();
    // Points at Qt's reference 96 dots an inch are logical pixels; the panel's own widgets
    // and the offscreen preview both resolve fonts at that density.
    font.setPointSizeF(points * 72.0 / 96.0);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

}  // namespace omrivi::ui
