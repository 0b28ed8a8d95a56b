// The history recorder over a model on virtual time and a real SQLite file: every successful
// refresh kept with its moment, nothing else, and a history that cannot be written reported
// in the panel snapshot without stopping anything.

#include "model/history_recorder.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "model/model_harness.hpp"
#include "model/panel_snapshot.hpp"
#include "platform/history_store.hpp"

namespace omrivi {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using platform::HistoryEntry;
using testing::FakeSources;

const std::string kClaude = "claude:Claude Code-credentials";

class HistoryRecorderTest : public ::testing::Test {
  protected:
    void fetch(const std::string& key, FakeSources::Reply reply) {
        harness.sources.queue(key, std::move(reply));
        model->refresh(key);
        harness.scheduler.settle();
    }

    // Every stored run as "source bucket/slot used from+to", minutes since the start.
    std::vector<std::string> runs(const std::optional<std::string>& source = std::nullopt) {
        std::vector<std::string> list;
        const auto since = [](TimePoint moment) {
            return std::to_string(
                std::chrono::round<std::chrono::minutes>(moment - testing::startTime()).count());
        };
        for (const HistoryEntry& run : store.entries({{}, source}))
            list.push_back(run.series.source + " " + run.series.bucket + "/" +
                           std::to_string(run.series.slot) + " " + json(run.usedPercent).dump() +
                           " " + since(run.from) + "+" + since(run.to));
        return list;
    }

    // What the panel snapshot says of the model now; the diagnostics keep their ten members.
    json panel() {
        EXPECT_EQ(json::parse(testing::readFile(model->diagnosticsPath())).size(), 10u);
        return PanelSnapshot::make(*model, harness.scheduler.now(), {1, 1});
    }

    testing::ModelHarness harness;
    std::unique_ptr<UsageModel> model = harness.make();
    platform::HistoryStore store{harness.home.path() + "/state/history.sqlite"};
    HistoryRecorder recorder{*model, store};
};

using List = std::vector<std::string>;

TEST_F(HistoryRecorderTest, KeepsEveryWindowOfEverySuccessfulRefresh) {
    const BucketMap codex{{"codex", testing::bucket("codex", testing::window(31, 300),
                                                    testing::window(12.5, 10080))}};
    fetch("codex", FakeSources::success(codex));
    fetch("gemini", FakeSources::success(testing::geminiBuckets()));
    fetch(kClaude, FakeSources::success({{"claude", testing::claudeBucket()}}));
    EXPECT_EQ(runs(), (List{
                          "claude:Claude Code-credentials claude/0 18.0 0+0",
                          "claude:Claude Code-credentials claude/1 2.0 0+0",
                          "codex codex/0 31.0 0+0",
                          "codex codex/1 12.5 0+0",
                          "gemini gemini/0 25.46 0+0",
                          "gemini gemini/1 7.28 0+0",
                          "gemini gemini:claude-and-gpt-models/0 0.0 0+0",
                          "gemini gemini:claude-and-gpt-models/1 0.0 0+0",
                          "gemini gemini:gemini-4-argon/0 0.0 0+0",
                      }));

    // The same values later extend the runs; a failure and a mere change of settings keep
    // nothing.
    harness.scheduler.advance(5min);
    fetch("codex", FakeSources::success(codex));
    harness.scheduler.advance(5min);
    fetch("codex", FakeSources::failure(UsageError("Hálózati hiba.")));
    model->setInterval(15);
    harness.scheduler.advance(5min);
    BucketMap more = codex;
    more["codex"].primary->usedPercent = 40;
    fetch("codex", FakeSources::success(more));
    EXPECT_EQ(runs("codex"), (List{"codex codex/0 31.0 0+5", "codex codex/0 40.0 15+15",
                                   "codex codex/1 12.5 0+15"}));
    EXPECT_EQ(panel()["historyError"], nullptr);
}

// Another process holds the database: the refresh goes on and shows, its readings are skipped
// with the reason in the panel snapshot, and the next refresh is kept again.
TEST_F(HistoryRecorderTest, AHistoryThatCannotBeWrittenIsReportedAndSkipped) {
    const BucketMap codex{{"codex", testing::bucket("codex", testing::window(31, 300))}};
    fetch("codex", FakeSources::success(codex));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(store.path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    harness.scheduler.advance(5min);
    BucketMap more = codex;
    more["codex"].primary->usedPercent = 35;
    fetch("codex", FakeSources::success(more));
    EXPECT_EQ(model->bucket("codex")->used(), 35);
    const json written = panel();
    ASSERT_TRUE(written["historyError"].is_string()) << written.dump(2);
    EXPECT_NE(written["historyError"].get<std::string>().find("zárolja"), std::string::npos);

    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    harness.scheduler.advance(5min);
    more["codex"].primary->usedPercent = 36;
    fetch("codex", FakeSources::success(more));
    EXPECT_EQ(runs(), (List{"codex codex/0 31.0 0+0", "codex codex/0 36.0 10+10"}));
    EXPECT_EQ(panel()["historyError"], nullptr);
}

TEST_F(HistoryRecorderTest, StartForgetsWhatIsOlderThanNinetyDays) {
    const platform::HistorySeries series{"codex", "codex", 0, 300};
    const TimePoint now = harness.scheduler.now();
    store.record({{series, 10, std::nullopt}}, now - HistoryRecorder::kKept - 1min);
    store.record({{series, 20, std::nullopt}}, now - HistoryRecorder::kKept + 1min);
    recorder.start();
    EXPECT_EQ(runs(), (List{"codex codex/0 20.0 -129599+-129599"}));
}

}  // namespace
}  // namespace omrivi
