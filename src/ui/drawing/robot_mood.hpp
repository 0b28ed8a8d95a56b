#pragma once

// How the robot looks at the quota left: the four moods, each with its colour.

#include <QColor>

#include "records/robot_mood.hpp"

namespace omrivi::ui {

using omrivi::RobotMood;

// The light or dark look of the desktop around the icon; it decides the outline colour and the
// colour of the unknown mood.
enum class Appearance { light, dark };

namespace Mood {

using omrivi::Mood::fromRawValue;
using omrivi::Mood::rawValue;
using omrivi::Mood::resolve;

// The colour of the eyes and the mouth; the unknown mood takes the appearance's secondary text
// colour.
QColor color(RobotMood mood, Appearance appearance);

// The appearance's primary text colour, fully opaque: the outline of the robot.
QColor labelColor(Appearance appearance);
// The appearance's secondary text colour (translucent).
QColor secondaryLabelColor(Appearance appearance);

}  // namespace Mood
}  // namespace omrivi::ui
