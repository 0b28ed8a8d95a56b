#pragma once

// What the tray icon says about the shown source: the percentage, the accessible label, the
// tooltip, and the key that tells when its picture must be drawn again.

#include <string>

#include "model/usage_model.hpp"
#include "records/robot_mood.hpp"

namespace omrivi::app::ShellTexts {

// "42%" for the shown source's bucket; "—%" without one or without windows.
std::string percent(const UsageModel& model);
// "Codex, 42% elhasználva" through the catalog in the model's language.
std::string accessibleLabel(const UsageModel& model);
// "Claude (Céges): 42% elhasználva", then " · Nincs friss adat" over stale data; translated.
std::string tooltip(const UsageModel& model);
// The shown source's mood: its remaining percentage and staleness.
RobotMood mood(const UsageModel& model);
// The picture's cache key: the mood, a colon, the appearance's name ("light" or "dark"), and
// for the tray's own picture the percentage it shows.
std::string iconKey(RobotMood mood, bool darkAppearance, const std::string& percent);

}  // namespace omrivi::app::ShellTexts
