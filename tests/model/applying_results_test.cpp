/*
 * Tests how the usage model files the result of one fetch. A Codex or Gemini reply replaces that
 * provider's buckets, a Claude reply touches only its own account, failures keep the last good
 * data and count up, and rate-limit answers move a Claude account's next request. Replies are
 * queued on fake sources, a refresh starts the fetch, and the harness scheduler runs the source's
 * work queue and the main thread, where the result is filed.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "model/model_harness.hpp"
#include "sources/claude/claude_reader.hpp"

namespace omrivi {
namespace {

using namespace std::chrono_literals;
using testing::FakeSources;
using testing::ModelHarness;

// Claude account ids. A Claude source key is the prefix claude: followed by one of these, while
// claudeBuckets and nextRequest are keyed by the bare id.
constexpr const char* kCompany = "Claude Code-credentials-test";
constexpr const char* kPersonal = "Claude Code-credentials";
constexpr const char* kSignIn =
    "Jelentkezz be az Antigravity CLI-be: indítsd el az agy parancsot, és lépj be a "
    "Google-fiókoddal.";

class Results : public testing::TwoAccountModelTest {
  protected:
    // One fetch of `key` with `reply`, filed on the main thread. (Tests move the time on by
    // less than any timer's delay, so that no other fetch runs in between.)
    void fetch(const std::string& key, FakeSources::Reply reply) {
        // Queued before the refresh so that the fetch it starts finds this reply.
        harness.sources.queue(key, std::move(reply));
        model->refresh(key);
        harness.scheduler.settle();
    }

    const Bucket codex = testing::bucket("codex", testing::window(31, 300));
    const Bucket other = testing::bucket("other", testing::window(60, 10080));
};

// The second Codex reply lacks other, and so does the expected map. A provider's reply replaces
// its whole previous set instead of merging into it, while the Gemini buckets stay.
TEST_F(Results, EachProviderReplacesOnlyItsOwnBuckets) {
    fetch("gemini", FakeSources::success(testing::geminiBuckets()));
    fetch("codex", FakeSources::success({{"codex", codex}, {"other", other}}));
    const Bucket newer = testing::bucket("codex", testing::window(45, 300));
    harness.scheduler.advance(10s);  // before any timer is due
    fetch("codex", FakeSources::success({{"codex", newer}}));

    BucketMap expected = testing::geminiBuckets();
    expected["codex"] = newer;
    EXPECT_EQ(model->buckets, expected);

    // A Gemini reply with a single bucket likewise drops the rest of the Gemini buckets and keeps
    // Codex.
    harness.scheduler.advance(10s);  // before any timer is due
    fetch("gemini", FakeSources::success({{"gemini", testing::bucket("gemini", std::nullopt)}}));
    EXPECT_EQ(model->buckets,
              (BucketMap{{"codex", newer}, {"gemini", testing::bucket("gemini", std::nullopt)}}));
}

// A failure leaves the Codex account as it was; a later success without account information clears
// it.
TEST_F(Results, CodexAccountFollowsTheLastSuccess) {
    const AccountInfo business{true, "Fernhollow", "Business"};
    fetch("codex", FakeSources::success({{"codex", codex}}, business));
    EXPECT_EQ(model->codexAccount, business);
    harness.scheduler.advance(10s);  // before any timer is due
    fetch("codex", FakeSources::failure(UsageError("A Codex nem tudta lekérni a keretet.")));
    EXPECT_EQ(model->codexAccount, business);
    harness.scheduler.advance(10s);  // before any timer is due
    fetch("codex", FakeSources::success({{"codex", codex}}));
    EXPECT_FALSE(model->codexAccount);
}

// A Claude reply is filed under its account in claudeBuckets. Its codex bucket is ignored, and the
// other account's bucket and state stay as they were.
TEST_F(Results, AClaudeResultTouchesOnlyItsAccount) {
    const std::string personalKey = std::string("claude:") + kPersonal;
    fetch(personalKey,
          FakeSources::success({{"claude", testing::bucket("claude", testing::window(70, 300))}}));
    const SourceState personalState = model->state(personalKey);

    fetch(std::string("claude:") + kCompany,
          FakeSources::success({{"claude", testing::claudeBucket()}, {"codex", codex}}));
    EXPECT_EQ(model->claudeBuckets.at(kCompany), testing::claudeBucket());
    EXPECT_EQ(model->claudeBuckets.at(kPersonal).used(), 70);
    EXPECT_EQ(model->state(personalKey), personalState);
    // Claude results never reach the Codex and Gemini buckets.
    EXPECT_TRUE(model->buckets.empty());

    // A reply without "claude" leaves the account's bucket as it was. (Claude is asked again
    // only five minutes later.)
    harness.scheduler.advance(300s);
    // An empty success still counts as an update: lastUpdate moves to now while the stored bucket
    // remains.
    fetch(personalKey, FakeSources::success({}));
    EXPECT_EQ(model->claudeBuckets.at(kPersonal).used(), 70);
    EXPECT_EQ(model->state(personalKey).lastUpdate, harness.scheduler.now());
}

// After a failure, the buckets and lastUpdate keep the values of the last success. The failure
// text and recovery command are stored, the count is 1 and the source is stale.
TEST_F(Results, AFailureKeepsTheLastGoodDataAndCounts) {
    fetch("gemini", FakeSources::success(testing::geminiBuckets()));
    const TimePoint success = harness.scheduler.now();
    harness.scheduler.advance(10s);  // before any timer is due
    fetch("gemini", FakeSources::failure(UsageError(kSignIn, "agy")));

    const SourceState failed = model->state("gemini");
    EXPECT_EQ(model->buckets, testing::geminiBuckets());
    EXPECT_EQ(failed.lastUpdate, success);
    EXPECT_EQ(failed.failure, kSignIn);
    EXPECT_EQ(failed.recoveryCommand, "agy");
    EXPECT_EQ(failed.failureCount, 1);
    EXPECT_FALSE(failed.loading);
    EXPECT_TRUE(model->isStale("gemini"));
}

TEST_F(Results, FailureTextsAndRecoveryCommandsByKindOfError) {
    struct Case {
        std::string key;
        FakeSources::Reply reply;
        std::string failure;
        std::optional<std::string> recovery;
    };
    const std::vector<Case> cases{
        {"codex", FakeSources::failure(UsageError("Jelentkezz be a Codex CLI-be.")),
         "Jelentkezz be a Codex CLI-be.", std::nullopt},
        {std::string("claude:") + kCompany,
         FakeSources::failure(UsageError("A Claude-bejelentkezés nem érhető el.",
                                         testing::companyAccount().recoveryCommand())),
         "A Claude-bejelentkezés nem érhető el.", testing::companyAccount().recoveryCommand()},
        {"gemini", FakeSources::failure(std::runtime_error("Broken pipe")), "Broken pipe",
         std::nullopt},
        {std::string("claude:") + kPersonal, FakeSources::failure(ClaudeRateLimitError(900)),
         describe(ClaudeRateLimitError(900)), std::nullopt},
    };
    // Each key starts with an earlier recovery command, so the check shows that a failure replaces
    // it, with nothing when the error carries none. A plain runtime_error's message is used as it
    // is, and a rate limit is shown through describe.
    for (const Case& c : cases) {
        model->states[c.key].recoveryCommand = "earlier command";
        fetch(c.key, c.reply);
        EXPECT_EQ(model->state(c.key).failure, c.failure) << c.key;
        EXPECT_EQ(model->state(c.key).recoveryCommand, c.recovery) << c.key;
    }
}

// Three failures are followed by one success. The count, failure text and recovery command reset,
// and the timer returns to its 300-second delay.
TEST_F(Results, ASuccessAfterFailuresStartsOver) {
    for (int failures = 0; failures < 3; ++failures) {
        fetch("codex", FakeSources::failure(UsageError("Codex hiba", "codex login")));
        harness.scheduler.advance(10s);  // before any timer is due
    }
    EXPECT_EQ(model->state("codex").failureCount, 3);
    fetch("codex", FakeSources::success({{"codex", codex}}));
    const SourceState state = model->state("codex");
    EXPECT_FALSE(state.failure);
    EXPECT_FALSE(state.recoveryCommand);
    EXPECT_EQ(state.failureCount, 0);
    EXPECT_EQ(state.lastUpdate, harness.scheduler.now());
    EXPECT_DOUBLE_EQ(model->plannedTimer("codex")->delay.count(), 300);
}

// A 900-second Claude rate limit sets the account's next request to now plus 900, clears the
// recovery command, and the timer waits those 900 seconds.
TEST_F(Results, ARateLimitAnswerMovesTheAccountsNextRequest) {
    fetch(std::string("claude:") + kCompany, FakeSources::failure(ClaudeRateLimitError(900)));
    EXPECT_EQ(model->nextRequest(kCompany), harness.scheduler.now() + 900s);
    EXPECT_FALSE(model->state(std::string("claude:") + kCompany).recoveryCommand);
    // The back-off alone would give 600 seconds.
    EXPECT_DOUBLE_EQ(model->plannedTimer(std::string("claude:") + kCompany)->delay.count(), 900);
}

// The same error from Codex or Gemini sets no Claude account's next request, and the Codex timer
// keeps the plain 600-second back-off.
TEST_F(Results, ARateLimitAnswerForCodexOrGeminiMovesNoRequestTime) {
    fetch("codex", FakeSources::failure(ClaudeRateLimitError(900)));
    fetch("gemini", FakeSources::failure(ClaudeRateLimitError(900)));
    for (const char* id : {kCompany, kPersonal})
        EXPECT_FALSE(model->nextRequest(id));
    EXPECT_DOUBLE_EQ(model->plannedTimer("codex")->delay.count(), 600);
}

// The source's queue and the main thread are run separately. The change count, observer calls and
// diagnostics file can then be checked across the main-thread step alone, which is where the
// result is filed.
TEST_F(Results, EveryResultCallsOnChangeAndWritesTheSnapshotOnce) {
    int notices = 0;
    model->addObserver([&] { ++notices; });
    const std::vector<std::pair<std::string, FakeSources::Reply>> results{
        {"codex", FakeSources::success({{"codex", codex}})},
        {"gemini", FakeSources::failure(UsageError(kSignIn, "agy"))},
        {std::string("claude:") + kPersonal, FakeSources::failure(ClaudeRateLimitError(300))},
    };
    for (const auto& [key, reply] : results) {
        harness.sources.queue(key, reply);
        model->refresh(key);
        harness.scheduler.runQueue(UsageModel::queueName(UsageModel::sourceName(key)));
        // Removing the file before filing means its existence afterwards shows that the filing
        // wrote it.
        std::filesystem::remove(model->diagnosticsPath());
        const int changesBefore = changes, noticesBefore = notices;
        harness.scheduler.runMain();
        // Exactly one change and one observer call per result, whether it succeeded, failed or was
        // rate-limited.
        EXPECT_EQ(changes, changesBefore + 1) << key;
        EXPECT_EQ(notices, noticesBefore + 1) << key;
        EXPECT_TRUE(std::filesystem::exists(model->diagnosticsPath())) << key;
    }
}

}  // namespace
}  // namespace omrivi
