// The decision of what to announce, on sequences of readings: each step is one refresh's
// outcome at a moment, with the events it must announce.

#include "model/quota_events.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <map>

#include "model/quota_event_memory.hpp"
#include "support/temp_home.hpp"

namespace omrivi {
namespace {

using namespace QuotaEvents;
using nlohmann::json;

// Every step's offset is added to this moment before decide is called, so the reset constants
// below and each step time share one origin.
constexpr double kStart = 1772373909;  // 2026-03-01 14:05:09 UTC
constexpr double kMinute = 60;
constexpr double kHour = 3600;
// Steps at 3 * kHour + 60 or later come after this moment, so they read the first five-hour period
// as over; kNextReset marks the end of the period that follows it.
constexpr double kReset = kStart + 3 * kHour;  // the five-hour window's first reset
constexpr double kNextReset = kReset + 5 * kHour;
// Lies after every step of the sequences, so the weekly window never resets inside them unless a
// test passes a later moment itself.
constexpr double kWeekReset = kStart + 4 * 24 * kHour;

// Builds a reading of the window labelled "300", which describe prints after the bucket, as in
// "codex/codex/300"; a null resetsAt models a source that reports no reset moment.
WindowReading fiveHour(int used, std::optional<double> resetsAt = kReset,
                       const std::string& bucket = "codex") {
    return {bucket, "300", used, resetsAt, 300};
}

// Same shape for the window labelled "10080", always in the "codex" bucket, with a default reset
// moment beyond every sequence step.
WindowReading weekly(int used, std::optional<double> resetsAt = kWeekReset) {
    return {"codex", "10080", used, resetsAt, 10080};
}

// The second field marks the figures as fresh, with no failure and no recovery command; in the
// sequences below, every low or reset event follows a reading built this way.
SourceReading fresh(std::vector<WindowReading> windows, const std::string& source = "codex") {
    return {source, true, std::nullopt, std::nullopt, std::move(windows)};
}

// Figures that stayed from an earlier refresh: too old, or kept beside a failure.
SourceReading stale(std::vector<WindowReading> windows, std::optional<std::string> failure = {}) {
    // Not fresh, so decide must neither announce nor record these figures: in
    // StaleDataAnnouncesNothing a stale 99 followed by a fresh 90 still announces 80, so the stale
    // figures were never marked as reached.
    return {"codex", false, std::move(failure), std::nullopt, std::move(windows)};
}

SourceReading signInFailure(const std::string& source = "codex",
                            const std::string& command = "codex login") {
    // Carries a failure text, its recovery command, no windows, and in the last field the flag
    // that makes decide treat it as a sign-in failure; a stale reading with only a failure text
    // does not count as one.
    return {source,  false, "Jelentkezz be a Codex CLI-be: codex login. Ezután frissíts újra.",
            command, {},    true};
}

// Flattens an event into the text the expected lists use; for example, a running-low event for
// threshold 80 read at 85 becomes "low codex/codex/300 80 at 85". Running-low and reset events are
// read through their window, which they must carry. Sign-in events print the source and the
// command instead.
std::string describe(const Event& event) {
    switch (event.kind) {
        case Kind::runningLow:
            return "low " + event.source + "/" + event.window->bucket + "/" + event.window->window +
                   " " + std::to_string(event.threshold) + " at " +
                   std::to_string(event.window->used);
        case Kind::reset:
            return "reset " + event.source + "/" + event.window->bucket + "/" +
                   event.window->window + " at " + std::to_string(event.window->used);
        case Kind::signIn:
            return "sign-in " + event.source + ": " + event.recoveryCommand;
    }
    // Reached only for a kind value outside the three cases, so the function returns on every
    // path.
    return "?";
}

// One refresh in a sequence: the reading decide gets, the texts it must announce in order, and the
// settings in force for this refresh alone, defaulting to Settings{}.
struct Step {
    double at;  // seconds after kStart
    SourceReading reading;
    std::vector<std::string> announced;
    Settings settings = {};
    bool restart = false;  // the remembered events go through their file form first
};

// A named list of steps played against one shared Remembered; the name becomes the test name and
// the printed parameter.
struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

// gtest calls this to print a failing parameter, so failures show the sequence name instead of the
// struct's raw bytes.
void PrintTo(const Sequence& sequence, std::ostream* out) {
    *out << sequence.name;
}

// Keeps the events' order, so the comparisons also check the order in which events are announced.
std::vector<std::string> describeAll(const std::vector<Event>& events) {
    std::vector<std::string> result;
    for (const auto& event : events)
        result.push_back(describe(event));
    return result;
}

// Threads one Remembered through every step. On a restart it first round-trips the memory through
// toJson, dump, parse and fromJson, so anything the file form drops shows up as a repeated
// announcement. decide then gets the step's time as kStart plus its offset. The memory it returns
// becomes the next step's input.
void play(const std::vector<Step>& steps) {
    Remembered remembered;
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const Step& step = steps[index];
        // Failures name the step by its 1-based position in the sequence.
        SCOPED_TRACE("step " + std::to_string(index + 1));
        if (step.restart)
            remembered = fromJson(json::parse(toJson(remembered).dump()));
        Decision decision = decide(remembered, step.reading, step.settings, kStart + step.at);
        EXPECT_EQ(describeAll(decision.announce), step.announced);
        // Moved only after the comparison; the next step must start from exactly what this
        // decision chose to remember.
        remembered = std::move(decision.remembered);
    }
}

// Shared empty expectation for steps that must announce nothing.
const std::vector<std::string> none;

// After the 80 crossing at 85, ten more readings come every five minutes. Because minute is
// advanced before use, they fall at minutes 15 to 60, and their values wander between 79 and 94.
// Dipping to 79 and returning to 80 does not announce 80 again. 94 stays below 95. All of these
// steps fall within the period ending at kReset.
std::vector<Step> staysAboveOverManyRefreshes() {
    std::vector<Step> steps{{0, fresh({fiveHour(10)}), none},
                            {5 * kMinute, fresh({fiveHour(85)}), {"low codex/codex/300 80 at 85"}}};
    int minute = 10;
    for (int used : {86, 90, 84, 88, 81, 93, 79, 80, 94, 91})
        steps.push_back({(minute += 5) * kMinute, fresh({fiveHour(used)}), none});
    return steps;
}

// Settings whose first field is false; the switching-off sequence uses it to show that readings
// are still recorded while nothing is sent.
const Settings kOff{false};

// Unless a step overrides the settings, the thresholds are 80 and 95. A refresh that passes both
// announces only the highest one passed. A window already above a threshold on its source's first
// fresh reading records it silently. A reset is announced only for a window that reached a
// threshold in its ended period, and only once decide reads that period as over. Sign-in failures
// are remembered per source, not per command, and a fresh reading from that source lets the next
// one be announced again.
const Sequence kSequences[] = {
    {"CrossesEachThresholdOnce",
     {{0, fresh({fiveHour(10)}), none},
      {300, fresh({fiveHour(50)}), none},
      {600, fresh({fiveHour(80)}), {"low codex/codex/300 80 at 80"}},
      {900, fresh({fiveHour(90)}), none},
      {1200, fresh({fiveHour(95)}), {"low codex/codex/300 95 at 95"}},
      {1500, fresh({fiveHour(100)}), none}}},
    {"StaysAboveOverManyRefreshes", staysAboveOverManyRefreshes()},
    {"PassesBothThresholdsInOneRefreshOnce",
     {{0, fresh({fiveHour(10)}), none},
      {300, fresh({fiveHour(97)}), {"low codex/codex/300 95 at 97"}},
      {600, fresh({fiveHour(99)}), none}}},
    {"AResetAndANewCrossingAfterIt",
     {{0, fresh({fiveHour(10)}), none},
      {300, fresh({fiveHour(85)}), {"low codex/codex/300 80 at 85"}},
      {3 * kHour + 60, fresh({fiveHour(3, kNextReset)}), {"reset codex/codex/300 at 3"}},
      {3 * kHour + 360, fresh({fiveHour(5, kNextReset)}), none},
      {4 * kHour, fresh({fiveHour(82, kNextReset)}), {"low codex/codex/300 80 at 82"}},
      {5 * kHour, fresh({fiveHour(96, kNextReset)}), {"low codex/codex/300 95 at 96"}}}},
    {"AWindowThatNeverReachedAThresholdResetsQuietly",
     {{0, fresh({fiveHour(10)}), none},
      {300, fresh({fiveHour(70)}), none},
      {3 * kHour + 60, fresh({fiveHour(0, kNextReset)}), none}}},
    {"ARestartInBetweenRepeatsNothing",
     {{0, fresh({fiveHour(10)}), none},
      {300, fresh({fiveHour(85)}), {"low codex/codex/300 80 at 85"}},
      {600, fresh({fiveHour(85)}), none, {}, true},
      {900, fresh({fiveHour(97)}), {"low codex/codex/300 95 at 97"}, {}, true},
      {1200, fresh({fiveHour(97)}), none, {}, true},
      {3 * kHour + 60, fresh({fiveHour(2, kNextReset)}), {"reset codex/codex/300 at 2"}, {}, true},
      {3 * kHour + 360, fresh({fiveHour(2, kNextReset)}), none, {}, true}}},
    {"StaleDataAnnouncesNothing",
     {{0, fresh({fiveHour(10)}), none},
      {300, stale({fiveHour(90)}), none},
      {600, stale({fiveHour(99)}), none},
      {900, fresh({fiveHour(90)}), {"low codex/codex/300 80 at 90"}}}},
    {"AFailedRefreshAnnouncesNothing",
     {{0, fresh({fiveHour(10)}), none},
      {300, stale({fiveHour(97)}, "Nem érkezett válasz időben."), none},
      {600, fresh({fiveHour(85)}), {"low codex/codex/300 80 at 85"}}}},
    {"FiguresOfAPeriodThatIsOverAnnounceNothing",
     {{0, fresh({fiveHour(10)}), none},
      {300, fresh({fiveHour(85)}), {"low codex/codex/300 80 at 85"}},
      // After the reset moment the source still reports the old period for a while.
      {3 * kHour + 60, fresh({fiveHour(97)}), none},
      {3 * kHour + 360, fresh({fiveHour(1, kNextReset)}), {"reset codex/codex/300 at 1"}}}},
    {"TheFirstReadingAfterAnInstallOnlyRecords",
     {{0, fresh({fiveHour(90), weekly(96)}), none},
      {300, fresh({fiveHour(92), weekly(97)}), none},
      {600, fresh({fiveHour(96), weekly(97)}), {"low codex/codex/300 95 at 96"}},
      {3 * kHour + 60,
       fresh({fiveHour(4, kNextReset), weekly(97)}),
       {"reset codex/codex/300 at 4"}}}},
    {"ASignInFailureRepeatedOverRefreshesIsAnnouncedOnce",
     {{0, signInFailure(), {"sign-in codex: codex login"}},
      {300, signInFailure(), none},
      {600, signInFailure(), none, {}, true},
      {900, stale({}, "Nem érkezett válasz időben."), none},
      {1200, signInFailure(), none},
      // The first figures after an install only record, even after a sign-in.
      {1500, fresh({fiveHour(88)}), none},
      {1800, signInFailure(), {"sign-in codex: codex login"}},
      {2100, signInFailure(), none}}},
    {"EachSourceSignsInOnItsOwn",
     {{0, signInFailure("claude:a", "claude /login"), {"sign-in claude:a: claude /login"}},
      {60,
       signInFailure("claude:b", "CLAUDE_CONFIG_DIR=/home/u/.claude-b claude /login"),
       {"sign-in claude:b: CLAUDE_CONFIG_DIR=/home/u/.claude-b claude /login"}},
      {120, fresh({fiveHour(10, kReset, "claude")}, "claude:a"), none},
      {300, signInFailure("claude:b", "claude /login"), none},
      {360, signInFailure("claude:a", "claude /login"), {"sign-in claude:a: claude /login"}}}},
    {"SourcesAndWindowsAreJudgedApart",
     {{0, fresh({fiveHour(10), weekly(10)}), none},
      {60, fresh({fiveHour(10, kReset, "gemini")}, "gemini"), none},
      {300, fresh({fiveHour(85), weekly(50)}), {"low codex/codex/300 80 at 85"}},
      {360, fresh({fiveHour(85, kReset, "gemini")}, "gemini"), {"low gemini/gemini/300 80 at 85"}},
      {600, fresh({fiveHour(85), weekly(81)}), {"low codex/codex/10080 80 at 81"}},
      {900,
       fresh({fiveHour(97), weekly(97)}),
       {"low codex/codex/300 95 at 97", "low codex/codex/10080 95 at 97"}}}},
    {"SwitchedOffSendsNothingAndSwitchingOnBringsNoBacklog",
     {{0, fresh({fiveHour(10)}), none, kOff},
      {300, fresh({fiveHour(85)}), none, kOff},
      {360, signInFailure(), none, kOff},
      {600, signInFailure(), none},
      {900, fresh({fiveHour(85)}), none},
      {1200, fresh({fiveHour(96)}), {"low codex/codex/300 95 at 96"}},
      {3 * kHour + 60, fresh({fiveHour(3, kNextReset)}), none, kOff},
      {4 * kHour, fresh({fiveHour(84, kNextReset)}), {"low codex/codex/300 80 at 84"}}}},
    {"AResetMomentThatWandersBySecondsStaysOnePeriod",
     {{0, fresh({fiveHour(10, kReset + 0.25)}), none},
      {300, fresh({fiveHour(85, kReset + 0.61)}), {"low codex/codex/300 80 at 85"}},
      {600, fresh({fiveHour(86, kReset - 0.4)}), none},
      {900, fresh({fiveHour(87, kReset + 5 * kMinute)}), none},
      {1200, fresh({fiveHour(88, kReset - 4 * kMinute)}), none}}},
    {"AResetMomentMovedEarlierStartsAfreshWithoutAReset",
     {{0, fresh({fiveHour(10)}), none},
      {300, fresh({fiveHour(85)}), {"low codex/codex/300 80 at 85"}},
      {600, fresh({fiveHour(3, kReset - kHour)}), none},
      {900, fresh({fiveHour(81, kReset - kHour)}), {"low codex/codex/300 80 at 81"}}}},
    {"AWindowWithoutAResetMomentEndsItsPeriodBelowTheLowestThreshold",
     {{0, fresh({fiveHour(10, std::nullopt)}), none},
      {300, fresh({fiveHour(85, std::nullopt)}), {"low codex/codex/300 80 at 85"}},
      {600, fresh({fiveHour(90, std::nullopt)}), none},
      {900, fresh({fiveHour(20, std::nullopt)}), none},
      {1200, fresh({fiveHour(85, std::nullopt)}), {"low codex/codex/300 80 at 85"}}}},
    {"AWindowLearnsItsResetMomentWithinItsPeriod",
     {{0, fresh({fiveHour(10, std::nullopt)}), none},
      {300, fresh({fiveHour(85, std::nullopt)}), {"low codex/codex/300 80 at 85"}},
      {600, fresh({fiveHour(90, kReset)}), none},
      {900, fresh({fiveHour(88, std::nullopt)}), none},
      {3 * kHour + 60, fresh({fiveHour(2, kNextReset)}), {"reset codex/codex/300 at 2"}}}},
    {"AWindowThatComesBackWithoutAResetMomentAfterItsResetHasReset",
     {{0, fresh({fiveHour(10)}), none},
      {300, fresh({fiveHour(85)}), {"low codex/codex/300 80 at 85"}},
      {2 * kHour, fresh({fiveHour(0, std::nullopt)}), none},
      {3 * kHour + 60, fresh({fiveHour(0, std::nullopt)}), {"reset codex/codex/300 at 0"}},
      {3 * kHour + 360, fresh({fiveHour(0, std::nullopt)}), none}}},
    {"TheUsersThresholds",
     {{0, fresh({fiveHour(10)}), none, {true, {50}}},
      {300, fresh({fiveHour(55)}), {"low codex/codex/300 50 at 55"}, {true, {50}}},
      {600, fresh({fiveHour(99)}), none, {true, {50}}},
      // Thresholds added later are announced once reached; the ones reached stay reached.
      {900, fresh({fiveHour(99)}), {"low codex/codex/300 95 at 99"}, {true, {95, 50, 95}}},
      // One below a threshold already announced adds nothing.
      {1200, fresh({fiveHour(99)}), none},
      // Thresholds outside 1..100 are no thresholds; without any the defaults hold.
      {3 * kHour + 60,
       fresh({fiveHour(1, kNextReset)}),
       {"reset codex/codex/300 at 1"},
       {true, {0, 101}}},
      {3 * kHour + 120,
       fresh({fiveHour(85, kNextReset)}),
       {"low codex/codex/300 80 at 85"},
       {true, {}}}}},
};

// Each element of kSequences becomes its own test case through this fixture.
class QuotaEventSequence : public ::testing::TestWithParam<Sequence> {};

// All checking happens in play; this test only hands it the sequence.
TEST_P(QuotaEventSequence, AnnouncesEachEventOnce) {
    play(GetParam().steps);
}

// Test names come from Sequence::name, so every name in kSequences must be unique and use only
// letters, digits or underscores, as gtest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(Readings, QuotaEventSequence, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

// The events carry what the notification says: the window as read now, and for a sign-in the
// failure and its command.
TEST(QuotaEvents, EventsCarryTheReadingAndTheFailure) {
    // The first fresh reading only records a baseline at 10, so the reading at 87 crosses exactly
    // the 80 threshold and yields one event.
    Remembered remembered = decide({}, fresh({fiveHour(10)}), {}, kStart).remembered;
    const Decision low = decide(remembered, fresh({fiveHour(87)}), {}, kStart + 60);
    ASSERT_EQ(low.announce.size(), 1u);
    // The event's window compares equal to the whole reading passed in, not only its use figure.
    EXPECT_EQ(low.announce[0].window, fiveHour(87));
    // Decided from the memory as it stood before the low event; a sign-in event carries the
    // reading's failure text and no window.
    const Decision signIn = decide(remembered, signInFailure(), {}, kStart + 120);
    ASSERT_EQ(signIn.announce.size(), 1u);
    EXPECT_EQ(signIn.announce[0].failure, *signInFailure().failure);
    EXPECT_EQ(signIn.announce[0].window, std::nullopt);
}

TEST(QuotaEventMemory, OnlyWindowsThatReachedAThresholdAreRemembered) {
    // A window above a threshold on the first reading announces nothing but is still remembered
    // with the threshold it reached, while the five-hour window at 10 leaves no entry.
    Remembered remembered = decide({}, fresh({fiveHour(10), weekly(90)}), {}, kStart).remembered;
    EXPECT_EQ(remembered.sources, std::set<std::string>{"codex"});
    EXPECT_TRUE(remembered.signIn.empty());
    // Entry fields in order: source, bucket, window label, reset moment, thresholds reached.
    EXPECT_EQ(remembered.windows,
              (std::vector<RememberedWindow>{{"codex", "codex", "10080", kWeekReset, {80}}}));
    // After its reset, a window below every threshold is forgotten again.
    remembered =
        decide(remembered, fresh({weekly(2, kWeekReset + 7 * 24 * kHour)}), {}, kWeekReset + 60)
            .remembered;
    EXPECT_TRUE(remembered.windows.empty());
}

// The memory is built by hand and the reading comes from codex with no windows, so the gemini
// entries are judged only by their age.
TEST(QuotaEventMemory, WindowsLongPastTheirResetAreForgotten) {
    Remembered remembered;
    remembered.sources = {"codex", "gemini"};
    remembered.windows = {{"gemini", "gemini", "300", kReset, {80}},
                          {"gemini", "gemini", "10080", kWeekReset, {80, 95}}};
    // One second past the forgetting bound, measured from kReset; the weekly entry survives
    // because its own reset moment is later.
    const double later = kReset + kForgetAfterSeconds + 1;
    const Decision decision = decide(remembered, fresh({}), {}, later);
    EXPECT_EQ(decision.remembered.windows,
              (std::vector<RememberedWindow>{{"gemini", "gemini", "10080", kWeekReset, {80, 95}}}));
}

TEST(QuotaEventMemory, AWindowWithoutAResetMomentGoesWhenItsSourceNoLongerHasIt) {
    // An entry without a reset moment can only be ended by a reading from its own source.
    Remembered remembered = decide({}, fresh({fiveHour(10, std::nullopt)}), {}, kStart).remembered;
    remembered =
        decide(remembered, fresh({fiveHour(90, std::nullopt)}), {}, kStart + 60).remembered;
    ASSERT_EQ(remembered.windows.size(), 1u);
    // Another source's reading keeps it; its own source's reading without it drops it.
    remembered = decide(remembered, fresh({}, "gemini"), {}, kStart + 120).remembered;
    EXPECT_EQ(remembered.windows.size(), 1u);
    // Codex now reports only a weekly window at 10, which is below every threshold and adds no
    // entry, so the list ends up empty.
    remembered = decide(remembered, fresh({weekly(10)}), {}, kStart + 180).remembered;
    EXPECT_TRUE(remembered.windows.empty());
}

// Periods that are over can only announce a reset: beyond the bound they go, earliest first.
TEST(QuotaEventMemory, StaysBoundedKeepingTheLatestPeriods) {
    Remembered remembered;
    remembered.sources = {"gemini"};
    // Ten more entries than the bound, with reset moments one second apart in index order, so the
    // earliest ten are indices 0 to 9, at kReset through kReset + 9.
    for (std::size_t index = 0; index < kMaxRememberedWindows + 10; ++index)
        remembered.windows.push_back({"gemini",
                                      "gemini:" + std::to_string(index),
                                      "300",
                                      kReset + static_cast<double>(index),
                                      {80}});
    const Decision decision = decide(remembered, fresh({}), {}, kReset + kHour);
    ASSERT_EQ(decision.remembered.windows.size(), kMaxRememberedWindows);
    for (const auto& window : decision.remembered.windows)
        EXPECT_GE(*window.resetsAt, kReset + 10);
}

// `count` weekly Gemini windows `used` percent used, each in a bucket of its own.
SourceReading manyWindows(std::size_t count, int used) {
    std::vector<WindowReading> windows;
    // Distinct buckets make each window a separate entry; all share kWeekReset, so none of them is
    // over during the test.
    for (std::size_t index = 0; index < count; ++index)
        windows.push_back({"gemini:" + std::to_string(index), "10080", used, kWeekReset, 10080});
    return fresh(std::move(windows), "gemini");
}

// A source with more windows above a threshold than the memory holds: the bound may delay an
// announcement but never repeats one, over refreshes and through the file.
TEST(QuotaEventMemory, MoreWindowsAboveAThresholdThanItHoldsRepeatNothing) {
    // The memory's bound plus 44 windows, all crossing 80 together from a baseline of 10.
    const std::size_t count = kMaxRememberedWindows + 44;
    Remembered remembered = decide({}, manyWindows(count, 10), {}, kStart).remembered;
    std::map<std::string, int> announced;  // by bucket
    // Four refreshes five minutes apart; at step 3 the memory goes through its file form, so a
    // repeat caused by what the file keeps would show as a count of 2.
    for (int step = 1; step <= 4; ++step) {
        if (step == 3)
            remembered = fromJson(json::parse(toJson(remembered).dump()));
        Decision decision = decide(remembered, manyWindows(count, 85), {}, kStart + step * 300);
        for (const auto& event : decision.announce)
            ++announced[event.window->bucket];
        remembered = std::move(decision.remembered);
    }
    // Only as many windows are announced as the memory can hold; the other 44 stay unannounced
    // over these four refreshes, and each announced bucket is announced once.
    EXPECT_EQ(announced.size(), kMaxRememberedWindows);
    for (const auto& [bucket, times] : announced)
        EXPECT_EQ(times, 1) << bucket;
    EXPECT_EQ(remembered.windows.size(), kMaxRememberedWindows);
}

// A memory full of periods that are over makes room for a window that reaches a threshold now.
TEST(QuotaEventMemory, AFullMemoryMakesRoomByForgettingPeriodsThatAreOver) {
    // Records the codex baseline at 10, then fills the memory with entries whose reset moment lies
    // a minute before the start.
    Remembered remembered = decide({}, fresh({fiveHour(10)}), {}, kStart).remembered;
    for (std::size_t index = 0; index < kMaxRememberedWindows; ++index)
        remembered.windows.push_back(
            {"gemini", "gemini:" + std::to_string(index), "300", kStart - 60, {80}});
    const Decision decision = decide(remembered, fresh({fiveHour(85)}), {}, kStart + 300);
    EXPECT_EQ(describeAll(decision.announce),
              std::vector<std::string>{"low codex/codex/300 80 at 85"});
    // The new entry took the place of one whose period was over, so the size stays at the bound.
    EXPECT_EQ(decision.remembered.windows.size(), kMaxRememberedWindows);
    // No announcement at 86 shows that the codex entry was kept.
    EXPECT_EQ(decide(decision.remembered, fresh({fiveHour(86)}), {}, kStart + 600).announce,
              std::vector<Event>{});
}

TEST(QuotaEventMemory, TheFileFormRoundTrips) {
    Remembered remembered;
    // Covers a source key with a space and a dash, a reset moment with a fraction, an entry
    // without a reset moment, a non-numeric window label and two reached thresholds.
    remembered.sources = {"claude:Claude Code-credentials", "codex", "gemini"};
    remembered.signIn = {"claude:Claude Code-credentials"};
    remembered.windows = {
        {"codex", "codex", "300", kReset + 0.625, {80, 95}},
        {"gemini", "gemini:claude-and-gpt-models", "primary", std::nullopt, {80}}};
    EXPECT_EQ(fromJson(json::parse(toJson(remembered).dump())), remembered);
    // The written form carries version 1; the cases below show that fromJson rejects any other
    // version.
    EXPECT_EQ(toJson(remembered)["version"], 1);
}

TEST(QuotaEventMemory, AnythingButTheWrittenFormIsNothingRemembered) {
    // A valid document with one source, one pending sign-in and one window. The assertion below
    // shows it reads back non-empty, so the empty results in the loop come from the changes alone.
    const json written =
        toJson(Remembered{{"codex"}, {"codex"}, {{"codex", "codex", "300", kReset, {80}}}});
    ASSERT_FALSE(fromJson(written).sources.empty());
    // Copies the valid document and applies one change, so each case differs from a readable file
    // in a single place.
    const auto changed = [&](const std::function<void(json&)>& change) {
        json document = written;
        change(document);
        return document;
    };
    // Each case breaks one rule. Some are not an object at all: null, an array, or a JSON string
    // holding braces. Others have a version other than the number 1, or a missing or mistyped
    // list. The rest have an entry without its bucket, a text reset moment, or a reached list that
    // is empty, fractional or outside 1..100.
    const json cases[] = {
        json(nullptr),
        json::array(),
        json("{}"),
        changed([](json& d) { d["version"] = 2; }),
        changed([](json& d) { d["version"] = "1"; }),
        changed([](json& d) { d.erase("sources"); }),
        changed([](json& d) { d["sources"] = "codex"; }),
        changed([](json& d) { d["signIn"] = {1}; }),
        changed([](json& d) { d["windows"] = json::object(); }),
        changed([](json& d) { d["windows"][0].erase("bucket"); }),
        changed([](json& d) { d["windows"][0]["resetsAt"] = "soon"; }),
        changed([](json& d) { d["windows"][0]["reached"] = json::array(); }),
        changed([](json& d) { d["windows"][0]["reached"] = {80.5}; }),
        changed([](json& d) { d["windows"][0]["reached"] = {0}; }),
        changed([](json& d) { d["windows"][0]["reached"] = {101}; }),
        changed([](json& d) { d["windows"][0] = "codex"; }),
    };
    for (const json& document : cases) {
        SCOPED_TRACE(document.dump());
        // Any such flaw discards the whole document, not only the faulty part.
        EXPECT_EQ(fromJson(document), Remembered{});
    }
}

TEST(QuotaEventMemory, TheFileIsReplacedWholeAndPrivate) {
    testing::TempHome home;
    const std::string path = home.path() + "/state/Omrivi/notifications.json";
    Remembered remembered{{"codex"}, {}, {{"codex", "codex", "300", kReset, {80}}}};
    // The written file reads back equal and has mode 0600, readable and writable by its owner
    // alone.
    writeMemory(path, remembered);
    EXPECT_EQ(readMemory(path), remembered);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A link in its place is replaced, never written through.
    const std::string elsewhere = home.writeFile("elsewhere", "someone else's\n");
    std::filesystem::remove(path);
    // A symbolic link to another file now sits at the path. Writing must leave a plain file there
    // and keep the link target's text unchanged.
    std::filesystem::create_symlink(elsewhere, path);
    writeMemory(path, remembered);
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(home.read("elsewhere"), "someone else's\n");
}

TEST(QuotaEventMemory, AFileThatCannotBeReadIsNothingRemembered) {
    testing::TempHome home;
    // Valid content for the truncated and oversized cases, so only the cut or the size makes them
    // unreadable.
    const std::string written =
        toJson(Remembered{{"codex"}, {}, {{"codex", "codex", "300", kReset, {80}}}}).dump();
    struct Case {
        const char* name;
        std::function<std::string()> make;  // the path to read
    };
    // Each make creates its file only when the loop calls it. The open brackets test nesting
    // depth. The oversized file is still valid JSON, padded with kMaxMemoryBytes spaces.
    const Case cases[] = {
        {"missing", [&] { return home.path() + "/none.json"; }},
        {"empty", [&] { return home.writeFile("empty.json", ""); }},
        {"cut short", [&] { return home.writeFile("cut.json", written.substr(0, 40)); }},
        {"not JSON", [&] { return home.writeFile("text.json", "version=1\n"); }},
        {"nested without end",
         [&] { return home.writeFile("deep.json", std::string(100000, '[')); }},
        {"too large",
         [&] { return home.writeFile("large.json", written + std::string(kMaxMemoryBytes, ' ')); }},
        {"a folder",
         [&] {
             std::filesystem::create_directories(home.path() + "/folder.json");
             return home.path() + "/folder.json";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every one of these reads as an empty memory instead of an error.
        EXPECT_EQ(readMemory(c.make()), Remembered{});
    }
}

TEST(QuotaEventThresholds, StoredTextsAndWhatCountsAsAbsent) {
    struct Case {
        const char* text;
        std::optional<std::vector<int>> thresholds;
    };
    // Spaces and commas both separate values, and surrounding spaces are ignored. The result is
    // sorted and free of duplicates: "90 90 1 100" gives 1, 90, 100. The whole text reads as
    // absent when it has no values at all, or when any token is not a plain integer in 1..100.
    // That covers signs, a percent, a fraction, a tab separator and a number too large for int.
    const Case cases[] = {
        {"80 95", std::vector{80, 95}},
        {"80,95", std::vector{80, 95}},
        {" 95, 50 ,70 ", std::vector{50, 70, 95}},
        {"90 90 1 100", std::vector{1, 90, 100}},
        {"75", std::vector{75}},
        {"", std::nullopt},
        {" , ", std::nullopt},
        {"0", std::nullopt},
        {"101", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"80%", std::nullopt},
        {"80.5", std::nullopt},
        {"eighty", std::nullopt},
        {"80 95 x", std::nullopt},
        {"80\t95", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseThresholds(c.text), c.thresholds);
    }
}

}  // namespace
}  // namespace omrivi
