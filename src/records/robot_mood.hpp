#pragma once

// How much quota the shown source has left, as one of four moods: the robot's eyes and mouth
// take its colour, and status bars take its name.

#include <optional>
#include <string_view>

namespace omrivi {

enum class RobotMood { green, yellow, red, unknown };

namespace Mood {

// "green", "yellow", "red" or "unknown".
std::string_view rawValue(RobotMood mood);
// Exactly those four words, case-sensitive; any other text names no mood.
std::optional<RobotMood> fromRawValue(std::string_view raw);

// Unknown without a remaining value or with stale data; above 50 green, 29 and below red
// (negative values included), yellow between.
RobotMood resolve(std::optional<int> remaining, bool stale = false);

}  // namespace Mood
}  // namespace omrivi
