#include "ui/drawing/robot_mood.hpp"

#include <array>
#include <utility>

namespace omrivi::ui::Mood {
namespace {

constexpr std::array<std::pair<RobotMood, std::string_view>, 4> kRawValues{{
    {RobotMood::green, "green"},
    {RobotMood::yellow, "yellow"},
    {RobotMood::red, "red"},
    {RobotMood::unknown, "unknown"},
}};

}  // namespace

RobotMood resolve(std::optional<int> remaining, bool stale) {
    if (!remaining || stale)
        return RobotMood::unknown;
    if (*remaining > 50)
        return RobotMood::green;
    if (*remaining <= 29)
        return RobotMood::red;
    return RobotMood::yellow;
}

std::string_view rawValue(RobotMood mood) {
    for (const auto& [candidate, raw] : kRawValues) {
        if (candidate == mood)
            return raw;
    }
    return "unknown";
}

std::optional<RobotMood> fromRawValue(std::string_view raw) {
    for (const auto& [mood, candidate] : kRawValues) {
        if (candidate == raw)
            return mood;
    }
    return std::nullopt;
}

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
