/*
 * Returns fixed colour values for the dark panel. Provider accents come from ProviderColors and
 * the warning orange from DockGauge.
 */
#include "ui/widgets/palette.hpp"

#include "ui/drawing/dock_gauge.hpp"
#include "ui/drawing/provider_colors.hpp"

namespace omrivi::ui {

// Wraps the provider's selection colour in a palette.
DashboardPalette DashboardPalette::forProvider(std::string_view provider) {
    return {ProviderColors::selection(provider)};
}

QColor DashboardPalette::selectionNS(std::string_view provider) {
    return ProviderColors::selection(provider);
}

QColor DashboardPalette::foreground() {
    return QColor(247, 248, 250);
}
QColor DashboardPalette::secondary() {
    return QColor(196, 204, 215);
}
QColor DashboardPalette::panelTop() {
    return QColor(18, 26, 43);
}
QColor DashboardPalette::panelBottom() {
    return QColor(7, 11, 20);
}

namespace PanelColors {

// The same orange as the gauge's stale ring, so that stale data reads alike everywhere.
QColor orange() {
    return DockGauge::staleColor();
}
QColor green() {
    return QColor(48, 209, 88);
}
QColor red() {
    return QColor(255, 69, 58);
}
QColor white(double opacity) {
    return withOpacity(Qt::white, opacity);
}
QColor withOpacity(QColor color, double opacity) {
    // Scales the colour's existing alpha instead of replacing it: a colour at alpha 0.5 with
    // opacity 0.8 ends at 0.4.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

}  // namespace PanelColors
}  // namespace omrivi::ui
