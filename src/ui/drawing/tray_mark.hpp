#pragma once

// The tray icon's picture. A Linux tray shows only a square image and a tooltip, so the image
// carries both the robot in its mood and the used percentage: the robot above, and below it the
// number in dark digits on a pill of the mood's colour. Below 20 pixels the pill alone fills the
// square, as the robot would be too small to read there.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QString>
#include <optional>

#include "ui/drawing/robot_mood.hpp"

class QPainter;

namespace omrivi::ui::TrayMark {

// The sizes trays ask for, in pixels.
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64};
// Below this many pixels the pill alone fills the square.
inline constexpr int kSmallestWithRobot = 20;

// The tray's picture in a square: the robot in its mood and the used percentage (digits
// without the sign; a dash without data).
void draw(QPainter& painter, const QRectF& square, RobotMood mood, std::optional<int> used);

// A transparent image `side` pixels square at `devicePixelRatio` (so `side / devicePixelRatio`
// points), laid out on those pixels.
QImage image(RobotMood mood, std::optional<int> used, int side, double devicePixelRatio = 1);

// An icon holding the sizes trays ask for (16, 22, 24, 32, 48, 64 px), for QSystemTrayIcon.
QIcon icon(RobotMood mood, std::optional<int> used);

// The pill's fill: the mood's colour, and for the unknown mood an opaque grey that keeps the
// dark dash readable.
QColor pillColor(RobotMood mood);
// The dark band around the robot and along the pill's edge.
QColor rimColor();
// The colour of the digits on the pill, whatever the mood.
QColor digitColor();
// The pill's text: the percentage used without the sign (clamped to 0 to 100), or an em dash.
QString label(std::optional<int> used);

// Bars the picture is drawn for: which colour a tray has is nowhere to be asked (a theme's palette
// need not be the bar's), so the picture carries its own contrast and reads on all of these.
inline constexpr QRgb kSampleBars[] = {0xff000000, 0xff202020, 0xff808080, 0xfff0f0f0};

// The sample sheet: the picture at 16, 22, 24, 32 and 48 pixels for 0, 7, 42, 64, 88 and 100 %
// used and without data, on a band of each sample bar (black, #202020, mid-grey and #f0f0f0);
// each picture at its own pixels and again magnified three times, pixel for pixel.
QImage sampleSheet();

}  // namespace omrivi::ui::TrayMark
