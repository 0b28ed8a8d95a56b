#pragma once

// How the robot looks at the quota left: four moods, each with its colour.

#include <QColor>
#include <optional>
#include <string_view>

namespace omrivi::ui {

enum class RobotMood { green, yellow, red, unknown };

// The light or dark look of the desktop around the icon; it decides the outline colour and the
// colour of the unknown mood.
enum class Appearance { light, dark };

namespace Mood {

// `remaining` is the shown bucket's remaining percentage, none without a bucket or a window.
// Stale data and a missing number are unknown; above 50 is green, 29 and below red, else yellow.
RobotMood resolve(std::optional<int> remaining, bool stale = false);

// "green", "yellow", "red" or "unknown".
std::string_view rawValue(RobotMood mood);
// Exactly those four words name a mood; any other text names none.
std::optional<RobotMood> fromRawValue(std::string_view raw);

// The colour of the eyes and the mouth; the unknown mood takes the appearance's secondary text
// colour.
QColor color(RobotMood mood, Appearance appearance);

// The appearance's primary text colour, fully opaque: the outline of the robot.
QColor labelColor(Appearance appearance);
// The appearance's secondary text colour (translucent).
QColor secondaryLabelColor(Appearance appearance);

}  // namespace Mood
}  // namespace omrivi::ui
