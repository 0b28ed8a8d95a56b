#pragma once

// The accent colour of each provider: the selected card's border, the switches, the gauge's ring.

#include <QColor>
#include <string_view>

namespace omrivi::ui::ProviderColors {

QColor claude();
QColor gemini();
QColor codex();

// Matched exactly on the provider names "claude" and "gemini"; any other key is Codex's.
QColor selection(std::string_view provider);

}  // namespace omrivi::ui::ProviderColors
