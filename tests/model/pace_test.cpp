// The pace of a window: its share gone by, the even-spending percentage, how far ahead the use
// is, and when the rate so far would use it up; then its line in both languages.

#include "model/pace.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "l10n/l10n.hpp"
#include "l10n/pace_text.hpp"
#include "model/model_harness.hpp"

namespace omrivi {
namespace {

using namespace std::chrono_literals;

// Every reset moment and expected run-out time is measured from this one fixed moment, so results
// do not depend on the real clock.
const TimePoint kNow = testing::startTime();

// Gives the moment `fromNow` after kNow as seconds since the epoch, the form a window's reset
// moment takes; for example at(150min) is the start time plus 9000 s.
double at(std::chrono::duration<double> fromNow) {
    return std::chrono::duration<double>(
               (kNow + std::chrono::duration_cast<TimePoint::duration>(fromNow)).time_since_epoch())
        .count();
}

// A 300-minute window, so a reset 150 minutes away means half of it has gone by.
LimitWindow fiveHours(double used, std::optional<double> resetsAt) {
    return {used, 300, resetsAt};
}

// An empty `expected` means pace() must give no pace at all for the window.
struct PaceCase {
    const char* name;
    LimitWindow window;
    std::optional<Pace> expected;
};

// `runsOutIn` in seconds from now.
Pace paceOf(double elapsed, double expected, double ahead,
            std::optional<double> runsOutIn = std::nullopt) {
    // runsOutAt stays empty unless a run-out offset is given; when given, it is rounded to the
    // clock's tick, as a TimePoint must be.
    Pace result{elapsed, expected, ahead, std::nullopt};
    if (runsOutIn)
        result.runsOutAt = kNow + std::chrono::round<TimePoint::duration>(
                                      std::chrono::duration<double>(*runsOutIn));
    return result;
}

TEST(Pace, ComparesTheUseWithEvenSpendingAndFindsWhenItRunsOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Weekly case: 10080 minutes is 7 days and the reset is 5 days away, so 2/7 has gone by. 30
    // points in 172800 s leaves 70 points that last 403200 s, which is 8 hours before the reset.
    // "Used up" and "reported beyond 100" both give ahead 50, so use above 100 is counted as 100.
    const PaceCase cases[] = {
        {"start of a window, nothing used", fiveHours(0, at(5h)), paceOf(0, 0, 0)},
        // Ahead by all of it, but no time has gone by to tell a rate from.
        {"start of a window, some used", fiveHours(5, at(5h)), paceOf(0, 0, 5)},
        {"exactly on pace", fiveHours(50, at(150min)), paceOf(0.5, 50, 0)},
        // 60 points in 2.5 hours: the last 40 take 100 minutes, 50 before the reset.
        {"ahead", fiveHours(60, at(150min)), paceOf(0.5, 50, 10, 6000)},
        {"ahead, a fraction", fiveHours(50.5, at(150min)),
         paceOf(0.5, 50, 0.5, 49.5 * 9000 / 50.5)},
        {"behind", fiveHours(20, at(150min)), paceOf(0.5, 50, -30)},
        // At this rate the window just lasts: not before the reset.
        {"ahead only in the last second", fiveHours(80, at(1h)), paceOf(0.8, 80, 0)},
        {"used up", fiveHours(100, at(150min)), paceOf(0.5, 50, 50, 0)},
        {"reported beyond 100", fiveHours(130, at(150min)), paceOf(0.5, 50, 50, 0)},
        {"used up at the very start", fiveHours(100, at(5h)), paceOf(0, 0, 100, 0)},
        {"a weekly window", LimitWindow{30, 10080, at(std::chrono::hours(24 * 5))},
         paceOf(2.0 / 7, 200.0 / 7, 30 - 200.0 / 7, 403200)},
        {"NaN counts as nothing used", fiveHours(nan, at(150min)), paceOf(0.5, 50, -50)},
        {"negative counts as nothing used", fiveHours(-3, at(150min)), paceOf(0.5, 50, -50)},
        // The source's clock is ahead of ours: the window has only just begun.
        {"clock skew", fiveHours(10, at(6h)), paceOf(0, 0, 10)},
        {"no reset moment", fiveHours(60, std::nullopt), std::nullopt},
        {"no length", LimitWindow{60, std::nullopt, at(1h)}, std::nullopt},
        {"zero length", LimitWindow{60, 0, at(1h)}, std::nullopt},
        {"negative length", LimitWindow{60, -300, at(1h)}, std::nullopt},
        {"reset in the past", fiveHours(60, at(-1min)), std::nullopt},
        {"reset right now", fiveHours(60, at(0s)), std::nullopt},
        {"reset at infinity", fiveHours(60, infinity), std::nullopt},
        {"reset NaN", fiveHours(60, nan), std::nullopt},
        // It began ages ago: all but gone by, and without overflow on the way.
        {"an endless window", LimitWindow{60, std::numeric_limits<std::int64_t>::max(), at(1h)},
         paceOf(1, 100, -40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = pace(c.window, kNow);
        // Stops the case before either optional is dereferenced when only one of them holds a
        // value.
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (!found)
            continue;
        // The elapsed share is compared tightly. The percentages are a hundred times larger, so
        // they get a looser bound.
        EXPECT_NEAR(found->elapsed, c.expected->elapsed, 1e-9);
        EXPECT_NEAR(found->expected, c.expected->expected, 1e-7);
        EXPECT_NEAR(found->ahead, c.expected->ahead, 1e-7);
        // Run-out moments are compared as seconds from now, to within a millisecond.
        ASSERT_EQ(found->runsOutAt.has_value(), c.expected->runsOutAt.has_value());
        if (found->runsOutAt) {
            EXPECT_NEAR(std::chrono::duration<double>(*found->runsOutAt - kNow).count(),
                        std::chrono::duration<double>(*c.expected->runsOutAt - kNow).count(), 1e-3);
        }
    }
}

// `hungarian` is exactly what paceLine produces, and `english` is what the translation layer must
// turn it into.
struct LineCase {
    const char* name;
    LimitWindow window;
    const char* hungarian;
    const char* english;
};

// In the first case 60 points are used after 2.5 hours, so the remaining 40 last 6000 s (1 h 40
// min), which is 50 min before the reset. In the weekly case 30 − 200/7 ≈ 1.4 is shown as 1 point.
TEST(Pace, OneLineInEitherLanguage) {
    const LineCase cases[] = {
        {"the common case", fiveHours(60, at(150min)),
         "10 ponttal az ütem előtt: kb. 1 óra 40 perc múlva elfogy, 50 perccel a visszaállás "
         "előtt",
         "Ahead of pace by 10 points: runs out in about 1 h 40 min, 50 min before the reset"},
        // 72 points in 2 h 36 min: the rest lasts 60.7 minutes, 2 h 24 min left.
        {"hours before the reset", fiveHours(72, at(144min)),
         "20 ponttal az ütem előtt: kb. 1 óra múlva elfogy, 1 óra 23 perccel a visszaállás előtt",
         "Ahead of pace by 20 points: runs out in about 1 h, 1 h 23 min before the reset"},
        {"a weekly window", LimitWindow{30, 10080, at(std::chrono::hours(24 * 5))},
         "1 ponttal az ütem előtt: kb. 4 nap 16 óra múlva elfogy, 8 órával a visszaállás előtt",
         "Ahead of pace by 1 point: runs out in about 4 d 16 h, 8 h before the reset"},
        {"under a minute before the reset", fiveHours(50.2, at(150min)), "Ütemen belül",
         "Within pace"},
        {"on pace", fiveHours(50, at(150min)), "Ütemen belül", "Within pace"},
        {"behind", fiveHours(20, at(150min)), "Ütemen belül", "Within pace"},
        {"no rate yet", fiveHours(5, at(5h)), "5 ponttal az ütem előtt",
         "Ahead of pace by 5 points"},
        {"used up", fiveHours(100, at(150min)), "Elfogyott, visszaállás 2 óra 30 perc múlva",
         "Used up, resets in 2 h 30 min"},
        {"used up, reset within a minute", fiveHours(100, at(30s)),
         "Elfogyott, visszaállás kevesebb mint 1 perc múlva", "Used up, resets in less than 1 min"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = pace(c.window, kNow);
        // Every line case needs a pace to format, so a missing one fails the case outright.
        ASSERT_TRUE(found);
        // The line is always built in Hungarian. The English text exists only as a translation of
        // that line.
        const std::string line = paceLine(*found, c.window, kNow);
        EXPECT_EQ(line, c.hungarian);
        // L10n::text must translate into English, and it must leave the line unchanged when asked
        // for Hungarian.
        EXPECT_EQ(L10n::text(line, AppLanguage::english), c.english);
        EXPECT_EQ(L10n::text(line, AppLanguage::hungarian), c.hungarian);
        // The command line's way, without the pattern engine, says the same.
        EXPECT_EQ(PaceText::inLanguage(line, AppLanguage::english), c.english);
        EXPECT_EQ(PaceText::inLanguage(line, AppLanguage::hungarian), c.hungarian);
    }
}

// Each text breaks the pattern in one place. The faults are a count of zero, a count with a
// leading zero or a sign, a missing or non-numeric count, wrong or missing words in a duration, a
// duration that is empty or uses a unit the pattern lacks, and a trailing newline.
TEST(PaceText, LinesOfAnotherShapeStayUntranslated) {
    for (const char* text : {
             "0 ponttal az ütem előtt",
             "01 ponttal az ütem előtt",
             "-3 ponttal az ütem előtt",
             " ponttal az ütem előtt",
             "sok ponttal az ütem előtt",
             "5 ponttal az ütem előtt: kb. soha múlva elfogy, 1 órával a visszaállás előtt",
             "5 ponttal az ütem előtt: kb. 1 órával múlva elfogy, 1 órával a visszaállás előtt",
             "5 ponttal az ütem előtt: kb. 1 óra múlva elfogy, 1 óra a visszaállás előtt",
             "5 ponttal az ütem előtt: kb.  múlva elfogy, 1 órával a visszaállás előtt",
             "Elfogyott, visszaállás  múlva",
             "Elfogyott, visszaállás 2 hét múlva",
             "12 ponttal az ütem előtt\n",
         }) {
        SCOPED_TRACE(text);
        // PaceText reports such a line as untranslatable, and L10n::text falls back to the text as
        // given.
        EXPECT_EQ(PaceText::english(text), std::nullopt);
        EXPECT_EQ(L10n::text(text, AppLanguage::english), text);
    }
}

}  // namespace
}  // namespace omrivi
