/*
 * Checks the mood rules from outside: how Mood::resolve turns a remaining count and a staleness
 * flag into a RobotMood, that rawValue and fromRawValue map each mood to an exact lowercase name
 * and back, and which colour Mood::color gives each mood in each appearance, with unknown tied to
 * the secondary label colour.
 */
#include "ui/drawing/robot_mood.hpp"

#include <gtest/gtest.h>

#include "pixels.hpp"

namespace omrivi::ui {
namespace {

TEST(RobotMood, ThresholdsInOrder) {
    // The pairs 29/30 and 50/51 pin each threshold from both sides, a negative count still
    // resolves to red, and a stale reading is unknown whatever the count, even 0, which fresh
    // would be red.
    const struct {
        std::optional<int> remaining;
        bool stale;
        RobotMood mood;
    } cases[] = {
        {0, false, RobotMood::red},
        {29, false, RobotMood::red},
        {30, false, RobotMood::yellow},
        {50, false, RobotMood::yellow},
        {51, false, RobotMood::green},
        {100, false, RobotMood::green},
        {-5, false, RobotMood::red},
        {std::nullopt, false, RobotMood::unknown},
        {75, true, RobotMood::unknown},
        {0, true, RobotMood::unknown},
        {std::nullopt, true, RobotMood::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remaining ? std::to_string(*c.remaining) : "none");
        SCOPED_TRACE(c.stale ? "stale" : "fresh");
        EXPECT_EQ(Mood::resolve(c.remaining, c.stale), c.mood);
    }
    EXPECT_EQ(Mood::resolve(75), RobotMood::green);  // fresh unless told otherwise
}

TEST(RobotMood, RawValuesRoundTripExactly) {
    for (const RobotMood mood :
         {RobotMood::green, RobotMood::yellow, RobotMood::red, RobotMood::unknown})
        EXPECT_EQ(Mood::fromRawValue(Mood::rawValue(mood)), mood);
    EXPECT_EQ(Mood::rawValue(RobotMood::green), "green");
    EXPECT_EQ(Mood::rawValue(RobotMood::yellow), "yellow");
    EXPECT_EQ(Mood::rawValue(RobotMood::red), "red");
    EXPECT_EQ(Mood::rawValue(RobotMood::unknown), "unknown");
    // Parsing is exact: any other case, an empty string or a trailing space is rejected.
    for (const char* raw : {"Green", "RED", "Unknown", "", "green ", "blue"})
        EXPECT_EQ(Mood::fromRawValue(raw), std::nullopt) << raw;
}

TEST(RobotMood, ColoursAreTheMoodsOwnInBothAppearances) {
    const struct {
        RobotMood mood;
        QColor color;
    } cases[] = {
        {RobotMood::green, QColor::fromRgbF(0.16f, 0.80f, 0.36f)},
        {RobotMood::yellow, QColor::fromRgbF(1.0f, 0.76f, 0.08f)},
        {RobotMood::red, QColor::fromRgbF(1.0f, 0.25f, 0.23f)},
    };
    // Known moods give the same colour in light and dark.
    for (const auto& c : cases) {
        for (const Appearance appearance : {Appearance::light, Appearance::dark})
            EXPECT_EQ(Mood::color(c.mood, appearance), c.color) << Mood::rawValue(c.mood);
    }
    // Unknown is the secondary text colour: translucent black on light, translucent white on dark.
    const QColor light = Mood::color(RobotMood::unknown, Appearance::light);
    const QColor dark = Mood::color(RobotMood::unknown, Appearance::dark);
    EXPECT_EQ(light, Mood::secondaryLabelColor(Appearance::light));
    EXPECT_EQ(dark, Mood::secondaryLabelColor(Appearance::dark));
    // Lightness ignores alpha, so a translucent black still measures under 40.
    EXPECT_LT(testing::lightness(light), 40);
    EXPECT_GT(testing::lightness(dark), 215);
    EXPECT_LT(light.alpha(), 255);
    EXPECT_LT(dark.alpha(), 255);
}

}  // namespace
}  // namespace omrivi::ui
