#pragma once

// The panel's fonts. Sizes are given in the panel's points, which are the widgets' logical
// pixels, so the text keeps its place in the fixed layout whatever the desktop's font DPI.

#include <QFont>

namespace omrivi::ui {

QFont panelFont(double points, QFont::Weight weight = QFont::Normal);

}  // namespace omrivi::ui
