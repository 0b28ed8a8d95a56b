#include "records/robot_mood.hpp"

#include <array>

namespace omrivi::Mood {
namespace {

constexpr std::array<std::pair<RobotMood, std::string_view>, 4> kNames{{
    {RobotMood::green, "green"},
    {RobotMood::yellow, "yellow"},
    {RobotMood::red, "red"},
    {RobotMood::unknown, "unknown"},
}};

}  // namespace

std::string_view rawValue(RobotMood mood) {
    for (const auto& [each, name] : kNames)
        if (each == mood)
            return name;
    return "unknown";
}

std::optional<RobotMood> fromRawValue(std::string_view raw) {
    for (const auto& [mood, name] : kNames)
        if (name == raw)
            return mood;
    return std::nullopt;
}

RobotMood resolve(std::optional<int> remaining, bool stale) {
    if (!remaining || stale)
        return RobotMood::unknown;
    if (*remaining > 50)
        return RobotMood::green;
    if (*remaining <= 29)
        return RobotMood::red;
    return RobotMood::yellow;
}

}  // namespace omrivi::Mood
