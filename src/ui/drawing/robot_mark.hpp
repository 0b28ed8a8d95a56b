#pragma once

// The robot head of the tray icon and the sample sheet of its moods, as drawing recipes: the
// shapes are drawn at whatever size and pixel density the target asks for.

#include <QColor>
#include <QImage>
#include <QRectF>

#include "ui/drawing/robot_mood.hpp"

class QPainter;

namespace omrivi::ui::RobotMark {

// The icon's natural size, in points.
inline constexpr double kSide = 22;

// The shapes are laid out on a grid of this many units a side, with its origin at the bottom
// left and y growing upwards. Where some of them lie, for pictures that put the robot's edges on
// whole pixels or cover its lower part:
inline constexpr double kGrid = 24;
inline constexpr double kFrameLeft = 1.2;    // the frame's outer left edge
inline constexpr double kFrameTop = 17.7;    // the frame's outer top edge
inline constexpr double kMouthBottom = 5.2;  // the lowest point of the face
// The icon's description for assistive technology, whatever source is shown.
inline constexpr const char* kAccessibleDescription = "Codex keret";

struct Colors {
    QColor outline;  // frame, ear and antenna
    QColor accent;   // eyes and mouth
};

// The outline in the appearance's opaque text colour, the eyes and mouth in the mood's colour.
Colors colors(RobotMood mood, Appearance appearance);

// Fills the robot into `target` (scaled to fill it, in the painter's coordinates). Nothing is
// stroked, and the face inside the frame stays transparent.
void draw(QPainter& painter, const QRectF& target, const Colors& colors);

// Behind the robot: `rim` in a band `rimPixels` wide (device pixels) around the head's whole
// outline, and `plate` across the face inside the frame. Drawn under draw(), it lets the head
// stand out from whatever lies behind it, light or dark.
void drawBacking(QPainter& painter, const QRectF& target, const QColor& rim, double rimPixels,
                 const QColor& plate);

// A transparent image of the robot, `side` points square at `devicePixelRatio` pixels a point.
QImage image(RobotMood mood, Appearance appearance, double side = kSide,
             double devicePixelRatio = 1);

// The sample sheet: 720 x 240 points, a light band above a dark one, each with the values 75,
// 50, 30 and 29 % as a 44-point and a 22-point robot beside their labels.
inline constexpr double kSheetWidth = 720;
inline constexpr double kSheetHeight = 240;
QImage sampleSheet(double devicePixelRatio = 2);

}  // namespace omrivi::ui::RobotMark
