/*
 * Tests the countdown texts built from a reset instant and the current instant. There are three
 * forms: a long form with the Visszaállásig prefix, a compact form without it, and a one-letter
 * brief form for each language; the compact and brief forms drop the minutes whenever there are
 * days. Intervals count down in whole minutes, and anything at or below zero or not a number reads
 * as waiting for refresh. Intervals too large to count are held at 2^63 − 1 minutes.
 */
#include "l10n/reset_countdown.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "l10n/l10n.hpp"

namespace omrivi {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

struct Countdown {
    double seconds;
    const char* text;
    const char* compact;
};

TEST(ResetCountdown, LongAndCompactTexts) {
    // Worked values: 140400 s = 39 h = 1 day 15 hours, and 143940 s adds 59 minutes that only the
    // long form shows. 119 s is truncated to 1 minute, not rounded, and 59.9 s or 0.001 s are
    // under a minute but still ahead.
    const Countdown cases[] = {
        {140400, "Visszaállásig: 1 nap 15 óra", "1 nap 15 óra"},
        {143940, "Visszaállásig: 1 nap 15 óra 59 perc", "1 nap 15 óra"},
        {8100, "Visszaállásig: 2 óra 15 perc", "2 óra 15 perc"},
        {900, "Visszaállásig: 15 perc", "15 perc"},
        {3600, "Visszaállásig: 1 óra", "1 óra"},
        {86400, "Visszaállásig: 1 nap", "1 nap"},
        {86460, "Visszaállásig: 1 nap 1 perc", "1 nap"},
        {89940, "Visszaállásig: 1 nap 59 perc", "1 nap"},
        {60, "Visszaállásig: 1 perc", "1 perc"},
        {119, "Visszaállásig: 1 perc", "1 perc"},
        {7 * 86400 - 60, "Visszaállásig: 6 nap 23 óra 59 perc", "6 nap 23 óra"},
        {59.9, "Visszaállásig: kevesebb mint 1 perc", "kevesebb mint 1 perc"},
        {0.001, "Visszaállásig: kevesebb mint 1 perc", "kevesebb mint 1 perc"},
        {0, "Visszaállási idő elérkezett · frissítésre vár", "Frissítésre vár"},
        {-3600, "Visszaállási idő elérkezett · frissítésre vár", "Frissítésre vár"},
    };
    const double now = 1'767'225'600;  // the same texts at any instant
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(ResetCountdown::text(c.seconds, 0), c.text);
        EXPECT_EQ(ResetCountdown::compact(c.seconds, 0), c.compact);
        // Shifting both instants by the same amount must leave the text unchanged.
        EXPECT_EQ(ResetCountdown::text(now + c.seconds, now), c.text);
    }
}

// Intervals whose minute count does not fit in a signed 64-bit integer, infinity included, are
// held at the largest count. Negative infinity and NaN count as already reached.
TEST(ResetCountdown, IntervalsBeyondCountingShowTheLongestCountable) {
    // 2^63 - 1 minutes: 6405119470038038 days, 18 hours and 7 minutes.
    const Countdown cases[] = {
        {infinity, "Visszaállásig: 6405119470038038 nap 18 óra 7 perc",
         "6405119470038038 nap 18 óra"},
        {1e300, "Visszaállásig: 6405119470038038 nap 18 óra 7 perc", "6405119470038038 nap 18 óra"},
        {std::ldexp(1.0, 63) * 60, "Visszaállásig: 6405119470038038 nap 18 óra 7 perc",
         "6405119470038038 nap 18 óra"},
        // A count within the range converts exactly.
        {std::ldexp(1.0, 62) * 60, "Visszaállásig: 3202559735019019 nap 9 óra 4 perc",
         "3202559735019019 nap 9 óra"},
        {-infinity, "Visszaállási idő elérkezett · frissítésre vár", "Frissítésre vár"},
        {std::nan(""), "Visszaállási idő elérkezett · frissítésre vár", "Frissítésre vár"},
    };
    // 2^62 × 60 seconds is 2^62 = 4611686018427387904 minutes: 3202559735019019 days with 544
    // minutes, that is 9 hours 4 minutes, left over. 2^63 minutes is just past the range and is
    // held at the limit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(ResetCountdown::text(c.seconds, 0), c.text);
        EXPECT_EQ(ResetCountdown::compact(c.seconds, 0), c.compact);
    }
    // Infinite instants on both sides leave no interval at all.
    EXPECT_EQ(ResetCountdown::compact(infinity, infinity), "Frissítésre vár");
    EXPECT_EQ(ResetCountdown::compact(-infinity, -infinity), "Frissítésre vár");
}

// The TimePoint overloads are expected to give the texts of the matching second counts. A reset
// instant before now gives waiting for refresh.
TEST(ResetCountdown, TimePointsGiveTheSameTexts) {
    const TimePoint now{std::chrono::seconds(1'767'225'600)};
    EXPECT_EQ(ResetCountdown::text(now + std::chrono::seconds(140400), now),
              "Visszaállásig: 1 nap 15 óra");
    EXPECT_EQ(ResetCountdown::compact(now + std::chrono::seconds(8100), now), "2 óra 15 perc");
    EXPECT_EQ(ResetCountdown::compact(now, now + std::chrono::seconds(1)), "Frissítésre vár");
    // The span from the earliest to the latest TimePoint is expected as a positive count under the
    // clamp limit, not a wrapped or held value.
    EXPECT_EQ(ResetCountdown::text(TimePoint::max(), TimePoint::min()),
              "Visszaállásig: 213503 nap 23 óra 34 perc");
}

// The built Hungarian texts are passed through the English rules. For 900 s the compact form is
// the bare 15 perc, which a pattern turns into 15 min, while the long form goes through the
// countdown rule and gives 15 minutes.
TEST(ResetCountdown, EveryFormTranslates) {
    const struct {
        double seconds;
        const char* text;
        const char* compact;
    } cases[] = {
        {140400, "Resets in: 1 day 15 hours", "1 day 15 hours"},
        {8100, "Resets in: 2 hours 15 minutes", "2 hours 15 minutes"},
        {900, "Resets in: 15 minutes", "15 min"},
        {86460, "Resets in: 1 day 1 minute", "1 day"},
        {30, "Resets in: less than 1 minute", "less than 1 minute"},
        {0, "Reset time reached · waiting for refresh", "Waiting for refresh"},
        {infinity, "Resets in: 6405119470038038 days 18 hours 7 minutes",
         "6405119470038038 days 18 hours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(L10n::text(ResetCountdown::text(c.seconds, 0), AppLanguage::english), c.text);
        EXPECT_EQ(L10n::text(ResetCountdown::compact(c.seconds, 0), AppLanguage::english),
                  c.compact);
    }
}

// The status bar's form: one-letter units in each language; days drop the minutes.
TEST(ResetCountdown, BriefFormInBothLanguages) {
    // 89940 s is 1 day 0 hours 59 minutes, so brief shows only 1n. 143940 s gives 1n 15ó with its
    // 59 minutes dropped, and at zero or below the full waiting text is shown rather than a
    // letter.
    const struct {
        double seconds;
        const char* hungarian;
        const char* english;
    } cases[] = {
        {8100, "2ó 15p", "2h 15m"},
        {900, "15p", "15m"},
        {3600, "1ó", "1h"},
        {143940, "1n 15ó", "1d 15h"},
        {86400, "1n", "1d"},
        {89940, "1n", "1d"},
        {59.9, "<1p", "<1m"},
        {0, "Frissítésre vár", "Waiting for refresh"},
        {-30, "Frissítésre vár", "Waiting for refresh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(ResetCountdown::brief(c.seconds, 0, AppLanguage::hungarian), c.hungarian);
        EXPECT_EQ(ResetCountdown::brief(c.seconds, 0, AppLanguage::english), c.english);
    }
}

}  // namespace
}  // namespace omrivi
