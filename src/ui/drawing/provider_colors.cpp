/*
 * Fixed accent colours, one per provider. selection maps a key to one of them and falls back to
 * Codex's colour for anything it does not match.
 */
#include "ui/drawing/provider_colors.hpp"

namespace omrivi::ui::ProviderColors {

QColor claude() {
    return QColor::fromRgbF(0.82f, 0.37f, 0.25f);
}
QColor gemini() {
    return QColor::fromRgbF(0.45f, 0.53f, 1.0f);
}
QColor codex() {
    return QColor::fromRgbF(0.2f, 0.58f, 0.6f);
}

QColor selection(std::string_view provider) {
    if (provider == "claude")
        return claude();
    if (provider == "gemini")
        return gemini();
    return codex();
}

}  // namespace omrivi::ui::ProviderColors
