/*
 * Drives the refresh model through ModelHarness, whose scheduler runs named work queues, a main
 * queue and timers on a virtual clock. Its fake sources record every fetch and can be given
 * failures or account lists. A refresh submits a fetch to the source's queue, the result is filed
 * on the main queue, and filing plans that key's next timer, one per key. The tests pin how the
 * delay follows the interval and failures, and the spacing and rate-limit waits of the claude
 * keys. They also cover what sleep, wake, account discovery and a destroyed model do to timers and
 * fetches.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "model/model_harness.hpp"
#include "model/saturating_time.hpp"
#include "sources/claude/claude_reader.hpp"

namespace omrivi {
namespace {

using namespace std::chrono_literals;
using testing::FakeSources;
using testing::ModelHarness;

// The two accounts TwoAccountModelTest provides; both share the claude queue, where the company
// key is fetched first.
constexpr const char* kCompanyKey = "claude:Claude Code-credentials-test";
constexpr const char* kPersonalKey = "claude:Claude Code-credentials";

// Queues run in parallel, so calls across sources are compared in sorted order.
std::vector<std::string> sorted(std::vector<std::string> keys) {
    std::sort(keys.begin(), keys.end());
    return keys;
}

class Scheduling : public testing::TwoAccountModelTest {
  protected:
    // Gives -1 when no timer is planned, which fails any comparison with a real delay instead of
    // reading an empty result.
    double delay(const std::string& key) {
        const auto planned = model->plannedTimer(key);
        return planned ? planned->delay.count() : -1;
    }
};

TEST_F(Scheduling, RefreshAllFetchesEverySourceOnItsOwnQueue) {
    // One submission per source key, with both accounts on the same claude queue.
    model->refreshAll();
    EXPECT_EQ(harness.scheduler.submissions,
              (std::vector<std::string>{"omrivi.codex", "omrivi.claude", "omrivi.claude",
                                        "omrivi.gemini"}));
    for (const auto& key : model->sources())
        EXPECT_TRUE(model->state(key).loading) << key;
    EXPECT_TRUE(model->loading());
    // The queues run in parallel: only the order within the Claude queue is fixed.
    harness.scheduler.settle();
    EXPECT_EQ(sorted(harness.sources.calls),
              sorted({"codex", kCompanyKey, kPersonalKey, "gemini"}));
    EXPECT_LT(std::find(harness.sources.calls.begin(), harness.sources.calls.end(), kCompanyKey),
              std::find(harness.sources.calls.begin(), harness.sources.calls.end(), kPersonalKey));
    // Once every result is filed, nothing loads and every key has its next timer.
    EXPECT_FALSE(model->loading());
    for (const auto& key : model->sources())
        EXPECT_TRUE(model->plannedTimer(key)) << key;
}

TEST_F(Scheduling, ASecondRefreshWhileLoadingChangesNothing) {
    model->refresh("codex");
    // Snapshot taken while the first fetch is still queued; the second call must leave states and
    // the change counter untouched.
    const auto states = model->states;
    const int changesBefore = changes;
    model->refresh("codex");
    EXPECT_EQ(harness.scheduler.submissions, std::vector<std::string>{"omrivi.codex"});
    EXPECT_EQ(model->states, states);
    EXPECT_EQ(changes, changesBefore);
}

TEST_F(Scheduling, ClaudeIsNotAskedAgainWithinFiveMinutes) {
    // Fetched once; the refresh 60 s later finds the key asked too recently and fetches nothing.
    model->refresh(kCompanyKey);
    harness.scheduler.settle();
    harness.scheduler.advance(60s);
    const int changesBefore = changes;
    model->refresh(kCompanyKey);
    EXPECT_EQ(harness.scheduler.submissions.size(), 1u);
    EXPECT_FALSE(model->state(kCompanyKey).loading);
    // The normal delay is longer than the 240 seconds still to wait.
    EXPECT_DOUBLE_EQ(delay(kCompanyKey), 300);
    // Re-planning the timer counts as one change even though nothing was fetched.
    EXPECT_EQ(changes, changesBefore + 1);

    // The timer fires 300 seconds later, past the spacing, and fetches.
    harness.scheduler.advance(299s);
    EXPECT_EQ(harness.scheduler.submissions.size(), 1u);
    harness.scheduler.advance(1s);
    EXPECT_EQ(harness.scheduler.submissions.size(), 2u);
}

TEST_F(Scheduling, DelayFollowsIntervalBackOffAndCeiling) {
    struct Case {
        int interval;
        std::string key;
        int failures;
        double delay;
    };
    // Each row gives an interval, the keys it applies to, and the delays for 0 to 4 failures. The
    // delay doubles with each failure up to 1800 s. The claude keys never go below 300 s, even at
    // a one-minute interval. At that interval codex and gemini stop at 480 s. Example: interval 5
    // with 2 failures gives 300 × 4 = 1200.
    std::vector<Case> cases;
    const std::vector<std::tuple<int, std::vector<std::string>, std::vector<double>>> table{
        {1, {"codex", "gemini"}, {60, 120, 240, 480, 480}},
        {1, {kCompanyKey}, {300, 600, 1200, 1800, 1800}},
        {5, {kCompanyKey, kPersonalKey}, {300, 600, 1200, 1800, 1800}},
        {5, {"codex", "gemini"}, {300, 600, 1200, 1800, 1800}},
        {15, {"codex", "gemini", kCompanyKey}, {900, 1800, 1800, 1800, 1800}},
    };
    for (const auto& [interval, keys, delays] : table)
        for (const auto& key : keys)
            for (int failures = 0; failures < 5; ++failures)
                cases.push_back({interval, key, failures, delays[failures]});
    // Forty failures still yield the ceiling, not an overflowed delay.
    cases.push_back({5, "codex", 40, 1800});

    for (const Case& c : cases) {
        model->interval = c.interval;
        model->states[c.key].failureCount = c.failures;
        model->schedule(c.key);
        const auto planned = model->plannedTimer(c.key);
        ASSERT_TRUE(planned);
        EXPECT_DOUBLE_EQ(planned->delay.count(), c.delay)
            << c.key << " interval " << c.interval << " failures " << c.failures;
        // The tolerance is a tenth of the delay, capped at 30 s: 60 s gets 6, and 300 s or more
        // gets 30.
        EXPECT_DOUBLE_EQ(planned->tolerance.count(), std::min(c.delay * 0.1, 30.0));
    }
    // Only one timer per key, however often it is planned.
    EXPECT_EQ(harness.scheduler.liveTimers(), 4u);
}

TEST_F(Scheduling, ConsecutiveFailuresBackOffUpToTheCeiling) {
    // The default interval gives 300 s, so failures 1 to 4 expect 600, 1200, then the 1800 ceiling
    // twice. The first round has no timer and refreshes directly; later rounds let the planned
    // timer fire.
    for (double expected : {600.0, 1200.0, 1800.0, 1800.0}) {
        harness.sources.queue("codex", FakeSources::failure(UsageError("Codex hiba")));
        if (model->plannedTimer("codex"))
            harness.scheduler.advance(model->plannedTimer("codex")->delay);
        else
            model->refresh("codex");
        harness.scheduler.settle();
        EXPECT_DOUBLE_EQ(delay("codex"), expected);
    }
    EXPECT_EQ(model->state("codex").failureCount, 4);
    // A success brings the plain interval back.
    harness.scheduler.advance(1800s);
    harness.scheduler.settle();
    // The timer fired with no failure queued, so the fetch succeeded and the count is back at 0.
    EXPECT_EQ(model->state("codex").failureCount, 0);
    EXPECT_DOUBLE_EQ(delay("codex"), 300);
}

TEST_F(Scheduling, ALongRateLimitAnswerWaitsBeyondTheCeiling) {
    // A rate-limit answer asking for 3600 s sets both the timer and the account's next allowed
    // request, beyond the 1800 s back-off ceiling.
    harness.sources.queue(kCompanyKey, FakeSources::failure(ClaudeRateLimitError(3600)));
    model->refresh(kCompanyKey);
    harness.scheduler.settle();
    EXPECT_DOUBLE_EQ(delay(kCompanyKey), 3600);
    EXPECT_EQ(model->nextRequest("Claude Code-credentials-test"), harness.scheduler.now() + 3600s);
    // A refresh before then (the panel's button) asks nothing and keeps the wait.
    harness.scheduler.advance(1000s);
    model->refresh(kCompanyKey);
    EXPECT_EQ(harness.scheduler.submissions.size(), 1u);
    // Remaining wait: 3600 − 1000 = 2600 s.
    EXPECT_DOUBLE_EQ(delay(kCompanyKey), 2600);
    harness.scheduler.advance(2600s);
    EXPECT_EQ(harness.scheduler.submissions.size(), 2u);
}

TEST(SaturatingTime, NeverWraps) {
    // Adding a delay stops at TimePoint::max instead of wrapping; a NaN or negative delay leaves
    // the time unchanged.
    const TimePoint now = testing::startTime();
    EXPECT_EQ(saturatingLater(now, 900s), now + 900s);
    EXPECT_EQ(saturatingLater(now, std::chrono::duration<double>(1e300)), TimePoint::max());
    EXPECT_EQ(saturatingLater(TimePoint::max() - 1s, 2s), TimePoint::max());
    EXPECT_EQ(saturatingLater(now, std::chrono::duration<double>(std::nan(""))), now);
    EXPECT_EQ(saturatingLater(now, -5s), now);
}

TEST_F(Scheduling, TimersFireAfterTheirDelayAndRefresh) {
    // A one-minute interval: codex and gemini every 60 s, the claude keys held to 300 s.
    model->interval = 1;
    model->refreshAll();
    harness.scheduler.settle();
    EXPECT_DOUBLE_EQ(delay("codex"), 60);
    EXPECT_DOUBLE_EQ(delay(kCompanyKey), 300);
    // Calls from the first refreshAll are cleared, so only fetches driven by timers are counted.
    harness.sources.calls.clear();
    harness.scheduler.advance(59s);
    harness.scheduler.settle();
    EXPECT_TRUE(harness.sources.calls.empty());
    harness.scheduler.advance(1s);
    harness.scheduler.settle();
    EXPECT_EQ(sorted(harness.sources.calls), sorted({"codex", "gemini"}));
    // Four more minutes bring the clock to 300 s, when both claude timers come due as well: 2 + 8
    // + 2 calls in all.
    for (int minute = 2; minute <= 5; ++minute) {
        harness.scheduler.advance(60s);
        harness.scheduler.settle();
    }
    // Codex and Gemini every minute, the two Claude accounts once after five minutes.
    EXPECT_EQ(harness.sources.calls.size(), 2u + 4 * 2 + 2);
    EXPECT_EQ(std::count(harness.sources.calls.begin(), harness.sources.calls.end(), kCompanyKey),
              1);
}

TEST_F(Scheduling, NewIntervalReplansIdleKeysOnly) {
    model->refreshAll();
    // Runs every queue but gemini's and files those results, leaving gemini's fetch in flight.
    harness.scheduler.runQueue("omrivi.codex");
    harness.scheduler.runQueue("omrivi.claude");
    harness.scheduler.runQueue("omrivi.claude");
    harness.scheduler.runMain();
    ASSERT_TRUE(model->state("gemini").loading);
    // Only keys without a fetch in progress are re-planned at 900 s now; gemini gets its timer
    // when its result is filed.
    model->setInterval(15);
    EXPECT_DOUBLE_EQ(delay("codex"), 900);
    EXPECT_DOUBLE_EQ(delay(kCompanyKey), 900);
    EXPECT_DOUBLE_EQ(delay(kPersonalKey), 900);
    EXPECT_FALSE(model->plannedTimer("gemini"));
    harness.scheduler.settle();
    EXPECT_DOUBLE_EQ(delay("gemini"), 900);
}

TEST_F(Scheduling, SleepStopsEverythingAndWakeRefreshesAll) {
    model->refreshAll();
    harness.scheduler.runQueue("omrivi.codex");
    harness.scheduler.runMain();
    ASSERT_TRUE(model->plannedTimer("codex"));

    // Sleep cancels every timer, including the one codex just got.
    model->sleep();
    EXPECT_TRUE(model->sleeping);
    EXPECT_EQ(harness.scheduler.liveTimers(), 0u);
    // Fetches already running finish and are filed, without a new timer.
    harness.scheduler.settle();
    EXPECT_FALSE(model->loading());
    // The in-flight gemini fetch was still filed, stamped with the current time.
    EXPECT_EQ(model->state("gemini").lastUpdate, harness.scheduler.now());
    EXPECT_EQ(harness.scheduler.liveTimers(), 0u);

    // Asleep, a refresh of everything only looks for accounts.
    harness.sources.accounts = {testing::personalAccount()};
    const int discoveries = harness.sources.discoveries;
    const auto submitted = harness.scheduler.submissions.size();
    model->refreshAll();
    EXPECT_EQ(harness.scheduler.submissions.size(), submitted);
    EXPECT_GT(harness.sources.discoveries, discoveries);
    EXPECT_EQ(model->claudeAccounts, harness.sources.accounts);
    harness.scheduler.advance(3600s);
    EXPECT_EQ(harness.scheduler.submissions.size(), submitted);

    harness.sources.calls.clear();
    // Waking fetches every current source, which no longer includes the company key after
    // discovery, and plans a timer for each.
    model->wake();
    EXPECT_FALSE(model->sleeping);
    harness.scheduler.settle();
    EXPECT_EQ(sorted(harness.sources.calls), sorted({"codex", kPersonalKey, "gemini"}));
    for (const auto& key : model->sources())
        EXPECT_TRUE(model->plannedTimer(key)) << key;
}

TEST_F(Scheduling, AVanishedClaudeAccountLosesItsTimer) {
    model->refreshAll();
    harness.scheduler.settle();
    harness.sources.accounts = {testing::personalAccount()};
    // Discovery with only the personal account cancels the company key's timer and leaves the
    // others in place.
    model->discoverClaudeAccounts();
    EXPECT_FALSE(model->plannedTimer(kCompanyKey));
    EXPECT_TRUE(model->plannedTimer(kPersonalKey));
    EXPECT_TRUE(model->plannedTimer("codex"));
    EXPECT_TRUE(model->plannedTimer("gemini"));
    // Its state stays, unreachable through the sources.
    EXPECT_TRUE(model->states.contains(kCompanyKey));
    // Refreshed by name, it is skipped without a trace.
    const auto submitted = harness.scheduler.submissions.size();
    model->refresh(kCompanyKey);
    EXPECT_EQ(harness.scheduler.submissions.size(), submitted);
    EXPECT_FALSE(model->plannedTimer(kCompanyKey));
}

TEST_F(Scheduling, ClaudeAccountsDueTogetherAreFetchedOneAfterTheOther) {
    // Both accounts wait on the single claude queue. Each runQueue runs one fetch, company first,
    // and runMain then files both results.
    model->refresh(kCompanyKey);
    model->refresh(kPersonalKey);
    EXPECT_EQ(harness.scheduler.waiting("omrivi.claude"), 2u);
    EXPECT_TRUE(harness.scheduler.runQueue("omrivi.claude"));
    EXPECT_EQ(harness.sources.calls, std::vector<std::string>{kCompanyKey});
    EXPECT_TRUE(harness.scheduler.runQueue("omrivi.claude"));
    EXPECT_EQ(harness.sources.calls, (std::vector<std::string>{kCompanyKey, kPersonalKey}));
    harness.scheduler.runMain();
    EXPECT_FALSE(model->loading());
}

TEST_F(Scheduling, AResultForAModelThatIsGoneIsDropped) {
    // Destroys the model while its fetch is queued. The fetch still runs on its queue, and filing
    // its result on the main queue must find no model and do nothing.
    model->refresh("codex");
    model.reset();
    EXPECT_TRUE(harness.scheduler.runQueue("omrivi.codex"));
    harness.scheduler.runMain();
    EXPECT_EQ(harness.sources.calls, std::vector<std::string>{"codex"});
}

}  // namespace
}  // namespace omrivi
