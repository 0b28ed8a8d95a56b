#include <gtest/gtest.h>

#include "records/robot_mood.hpp"

namespace omrivi {
namespace {

TEST(RobotMood, ThresholdsInTheirOrder) {
    const struct {
        std::optional<int> remaining;
        bool stale;
        RobotMood mood;
    } cases[] = {
        {0, false, RobotMood::red},     {29, false, RobotMood::red},
        {30, false, RobotMood::yellow}, {50, false, RobotMood::yellow},
        {51, false, RobotMood::green},  {100, false, RobotMood::green},
        {-5, false, RobotMood::red},    {std::nullopt, false, RobotMood::unknown},
        {75, true, RobotMood::unknown}, {std::nullopt, true, RobotMood::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remaining.value_or(-999));
        EXPECT_EQ(Mood::resolve(c.remaining, c.stale), c.mood);
    }
}

TEST(RobotMood, RawValuesRoundTripExactly) {
    for (const auto mood :
         {RobotMood::green, RobotMood::yellow, RobotMood::red, RobotMood::unknown})
        EXPECT_EQ(Mood::fromRawValue(Mood::rawValue(mood)), mood);
    EXPECT_EQ(Mood::rawValue(RobotMood::yellow), "yellow");
    for (const char* other : {"Green", "RED", "", "stale"})
        EXPECT_EQ(Mood::fromRawValue(other), std::nullopt) << other;
}

}  // namespace
}  // namespace omrivi
