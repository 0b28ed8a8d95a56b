#include "ui/drawing/robot_mood.hpp"

namespace omrivi::ui::Mood {

QColor color(RobotMood mood, Appearance appearance) {
    switch (mood) {
        case RobotMood::green:
            return QColor::fromRgbF(0.16f, 0.80f, 0.36f, 1.0f);
        case RobotMood::yellow:
            return QColor::fromRgbF(1.0f, 0.76f, 0.08f, 1.0f);
        case RobotMood::red:
            return QColor::fromRgbF(1.0f, 0.25f, 0.23f, 1.0f);
        case RobotMood::unknown:
            break;
    }
    return secondaryLabelColor(appearance);
}

// Black text on a light desktop, white on a dark one, the way the usual desktop themes draw it.
QColor labelColor(Appearance appearance) {
    return appearance == Appearance::light ? QColor(0, 0, 0) : QColor(255, 255, 255);
}

QColor secondaryLabelColor(Appearance appearance) {
    return appearance == Appearance::light ? QColor::fromRgbF(0, 0, 0, 0.5f)
                                           : QColor::fromRgbF(1, 1, 1, 0.55f);
}

}  // namespace omrivi::ui::Mood
