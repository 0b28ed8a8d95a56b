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
// The tray picture's cache key: the mood, a colon, and the percentage it shows. The picture is
// the same on every bar, so nothing of the desktop's appearance goes into it.
std::string iconKey(RobotMood mood, const std::string& percent);

}  // namespace omrivi::app::ShellTexts
