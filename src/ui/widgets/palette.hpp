#pragma once

// The panel's fixed colours: always the dark look, whatever the desktop's theme, and the
// accent colour of each provider.

#include <QColor>
#include <string_view>

namespace omrivi::ui {

struct DashboardPalette {
    QColor selection;  // the provider's accent colour

    // Matched exactly on "claude" and "gemini"; any other key is Codex's.
    static DashboardPalette forProvider(std::string_view provider);
    static QColor selectionNS(std::string_view provider);

    static QColor foreground();
    static QColor secondary();
    static QColor panelTop();
    static QColor panelBottom();
};

// The system colours the panel uses for warnings, status and quitting, in their dark variants.
namespace PanelColors {
QColor orange();
QColor green();
QColor red();
// White at the given opacity, the panel's tints for tracks, borders and backgrounds.
QColor white(double opacity);
QColor withOpacity(QColor color, double opacity);
}  // namespace PanelColors

}  // namespace omrivi::ui
