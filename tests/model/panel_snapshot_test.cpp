/*
 * Tests how PanelSnapshot turns a UsageModel into the panel's JSON, and how it writes that JSON to
 * a file. Each test drives the model through the fixture: `fetch` queues a fake source reply, asks
 * the model to refresh that key and settles the scheduler. `snapshot` then builds the JSON at the
 * scheduler's current time with a fixed writer identity, and `entry` picks one source's object out
 * of it. The cases cover fresh values, the staleness deadline, failures that keep older values,
 * the stored language, a Claude account, and how the file is replaced and cleaned up.
 */
#include "model/panel_snapshot.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "model/model_harness.hpp"

namespace omrivi {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FakeSources;

// The Hungarian failure message a fake Gemini fetch reports. TextsInTheStoredLanguage checks its
// English form.
constexpr const char* kSignIn =
    "Jelentkezz be az Antigravity CLI-be: indítsd el az agy parancsot, és lépj be a "
    "Google-fiókoddal.";
// Shows up in the snapshot's "writer" object as pid 4321 and startTime 987654.
const platform::ProcessIdentity kWriter{4321, 987654};

double seconds(TimePoint moment) {
    return std::chrono::duration<double>(moment.time_since_epoch()).count();
}

LimitWindow resetting(double used, std::int64_t minutes, double resetsAt) {
    return LimitWindow{used, minutes, resetsAt};
}

// The weekly window's 12.5 shows up in the snapshot as 13.
BucketMap codexBuckets() {
    return {{"codex", testing::bucket("codex", resetting(31, 300, 1772380000),
                                      resetting(12.5, 10080, 1772900000))}};
}

class PanelSnapshotTest : public ::testing::Test {
  protected:
    // Settling the scheduler after the refresh lets the queued reply reach the model before the
    // test reads a snapshot.
    void fetch(const std::string& key, FakeSources::Reply reply) {
        harness.sources.queue(key, std::move(reply));
        model->refresh(key);
        harness.scheduler.settle();
    }

    json snapshot() const { return PanelSnapshot::make(*model, harness.scheduler.now(), kWriter); }

    // The entry of a source key.
    json entry(const std::string& key) const {
        // Returns a JSON null when no source carries the key, so a missing source fails the
        // comparison instead of throwing.
        const json whole = snapshot();
        for (const auto& each : whole["sources"])
            if (each["key"] == key)
                return each;
        return nullptr;
    }

    testing::ModelHarness harness;
    // Declared after `harness`, so the harness is already built when it makes the model.
    std::unique_ptr<UsageModel> model = harness.make();
};

TEST_F(PanelSnapshotTest, FreshCodexValuesAndTheWriter) {
    // The account shows up as "Saját · Plus" in Hungarian. With the flag set it reads "Company ·
    // …" instead, as TextsInTheStoredLanguage shows.
    fetch("codex", FakeSources::success(codexBuckets(), AccountInfo{false, "Personal", "Plus"}));
    const json whole = snapshot();
    EXPECT_EQ(whole["version"], 1);
    EXPECT_EQ(whole["writer"], (json{{"pid", 4321}, {"startTime", 987654}}));
    EXPECT_EQ(whole["language"], "hu");
    EXPECT_EQ(whole["shown"], "codex");
    // No time has passed on the scheduler, so the snapshot's time and the update time both equal
    // the start time.
    EXPECT_EQ(whole["writtenAt"], seconds(testing::startTime()));
    std::vector<std::string> keys;
    for (const auto& each : whole["sources"])
        keys.push_back(each["key"]);
    // The sources are listed in the model's own order.
    EXPECT_EQ(keys, model->sources());

    // The data stay fresh until 5 minutes plus 45 seconds (345 s) after the last update.
    const double updated = seconds(testing::startTime());
    const json windows = json::array(
        {{{"title", "5 órás keret"}, {"used", 31}, {"resetsAt", 1772380000.0}, {"minutes", 300}},
         {{"title", "Heti keret"}, {"used", 13}, {"resetsAt", 1772900000.0}, {"minutes", 10080}}});
    EXPECT_EQ(
        entry("codex"),
        (json{{"key", "codex"},
              {"provider", "codex"},
              {"title", "GPT"},
              {"account", "Saját · Plus"},
              {"bucket", "codex"},
              {"used", 31},
              {"remaining", 69},
              {"mood", "green"},
              {"windows", windows},
              {"buckets",
               json::array(
                   {{{"key", "codex"}, {"name", nullptr}, {"used", 31}, {"windows", windows}}})},
              {"stale", false},
              {"staleAfter", updated + 5 * 60 + 45},
              {"loading", false},
              {"lastUpdate", updated},
              {"failure", nullptr},
              {"recoveryCommand", nullptr}}));
    // A source that has never been fetched: nothing to show, and stale.
    const json gemini = entry("gemini");
    EXPECT_EQ(gemini["title"], "Gemini");
    EXPECT_EQ(gemini["used"], nullptr);
    EXPECT_EQ(gemini["mood"], "unknown");
    EXPECT_EQ(gemini["stale"], true);
    // A source never fetched has no deadline at all, unlike one that went stale after an update.
    EXPECT_EQ(gemini["staleAfter"], nullptr);
    EXPECT_EQ(gemini["buckets"], json::array());
}

// Exactly the interval and the grace after the last update the data are fresh; a second
// later they are stale and the mood is unknown whatever the number.
TEST_F(PanelSnapshotTest, DataGoStaleAfterTheIntervalAndTheGrace) {
    fetch("codex", FakeSources::success(codexBuckets()));
    const struct {
        std::chrono::seconds later;
        bool stale;
        const char* mood;
    } cases[] = {{0s, false, "green"}, {345s, false, "green"}, {1s, true, "unknown"}};
    // Keeps timed work from running while the clock moves, so the first fetch stays the last
    // update.
    model->stopTimers();
    for (const auto& c : cases) {
        harness.scheduler.advance(c.later);
        SCOPED_TRACE(c.later.count());
        EXPECT_EQ(entry("codex")["stale"], c.stale);
        EXPECT_EQ(entry("codex")["mood"], c.mood);
        EXPECT_EQ(entry("codex")["used"], 31);  // the values stay shown
    }
}

TEST_F(PanelSnapshotTest, AFailureWithItsRecoveryCommandKeepsTheOlderValues) {
    fetch("gemini", FakeSources::failure(UsageError(kSignIn, "agy")));
    EXPECT_EQ(entry("gemini")["failure"], kSignIn);
    EXPECT_EQ(entry("gemini")["recoveryCommand"], "agy");
    EXPECT_EQ(entry("gemini")["lastUpdate"], nullptr);

    // The steps run in order: a failure with no data yet, a success 10 s later, and another
    // failure 10 s after that.
    harness.scheduler.advance(10s);
    fetch("gemini", FakeSources::success(testing::geminiBuckets()));
    EXPECT_EQ(entry("gemini")["failure"], nullptr);
    EXPECT_EQ(entry("gemini")["recoveryCommand"], nullptr);
    EXPECT_EQ(entry("gemini")["buckets"].size(), 3u);

    harness.scheduler.advance(10s);
    fetch("gemini", FakeSources::failure(UsageError(kSignIn, "agy")));
    const json gemini = entry("gemini");
    EXPECT_EQ(gemini["failure"], kSignIn);
    EXPECT_EQ(gemini["recoveryCommand"], "agy");
    // The value from the earlier success is still shown, but the failure makes it stale with no
    // deadline.
    EXPECT_EQ(gemini["used"], 26);
    EXPECT_EQ(gemini["stale"], true);
    EXPECT_EQ(gemini["staleAfter"], nullptr);
    EXPECT_EQ(gemini["mood"], "unknown");
    // lastUpdate stays at the successful fetch's moment; the failure does not move it.
    EXPECT_EQ(gemini["lastUpdate"], seconds(testing::startTime() + 10s));
}

TEST_F(PanelSnapshotTest, TextsInTheStoredLanguage) {
    // The language is set before the fetches, and the snapshot's texts follow it.
    model->setLanguage(AppLanguage::english);
    fetch("codex", FakeSources::success(codexBuckets(), AccountInfo{true, "Acme", "Team"}));
    fetch("gemini", FakeSources::failure(UsageError(kSignIn, "agy")));
    EXPECT_EQ(snapshot()["language"], "en");
    EXPECT_EQ(entry("codex")["windows"][0]["title"], "5-hour quota");
    EXPECT_EQ(entry("codex")["windows"][1]["title"], "Weekly quota");
    EXPECT_EQ(entry("codex")["account"], "Company · Acme · Team");
    EXPECT_EQ(entry("gemini")["failure"],
              "Sign in to Antigravity CLI: run agy and sign in with your Google account.");
    EXPECT_EQ(entry("gemini")["recoveryCommand"], "agy");  // a command is never translated
}

TEST_F(PanelSnapshotTest, AClaudeAccountShowsItsOwnBucketAndIsTheShownSource) {
    // The key joins "claude:" and the account id. The test fills the model's bucket and state
    // directly, with no fetch.
    const std::string key = "claude:" + ClaudeAccount::fallback().id();
    model->claudeBuckets[ClaudeAccount::fallback().id()] = testing::claudeBucket();
    // An update stamped at the current time makes the data fresh, so the mood can be green.
    model->states[key].lastUpdate = harness.scheduler.now();
    model->select(key);
    EXPECT_EQ(snapshot()["shown"], key);
    EXPECT_EQ(entry(key)["title"], "Claude");
    EXPECT_EQ(entry(key)["bucket"], ClaudeAccount::fallback().id());
    EXPECT_EQ(entry(key)["used"], 18);
    EXPECT_EQ(entry(key)["mood"], "green");
    EXPECT_EQ(entry(key)["buckets"].size(), 1u);
}

// The file is replaced whole; a link planted at its path is replaced, never written through.
TEST_F(PanelSnapshotTest, WrittenWholeAndNeverThroughALink) {
    const std::string folder = harness.home.path() + "/share/Omrivi";
    const std::string path = folder + "/panel.json";
    PanelSnapshot::write(path, snapshot());
    EXPECT_EQ(json::parse(testing::readFile(path)), snapshot());
    // The written file ends with a newline.
    EXPECT_EQ(testing::readFile(path).back(), '\n');

    const std::string elsewhere = harness.home.writeFile("elsewhere", "keep");
    std::filesystem::remove(path);
    // A link at the panel path points to another file, which must keep its contents through the
    // next write.
    std::filesystem::create_symlink(elsewhere, path);
    PanelSnapshot::write(path, snapshot());
    EXPECT_EQ(testing::readFile(elsewhere), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(json::parse(testing::readFile(path))["version"], 1);
}

// A temporary file that a killed writer left (a SIGKILL between writing it and renaming it) is
// removed by the next write once it has aged past any write; a fresh one may be another
// writer's, still at work, and stays.
TEST_F(PanelSnapshotTest, AWriteRemovesTheTemporaryFilesAKilledWriterLeft) {
    const std::string folder = harness.home.path() + "/share/Omrivi";
    const std::string path = folder + "/panel.json";
    // Three temporary files: an aged one for panel.json, a fresh one for panel.json, and an aged
    // one belonging to status.json.
    const std::string abandoned = harness.home.writeFile("share/Omrivi/panel.json.tmp-a1B2c3", "{");
    const std::string fresh = harness.home.writeFile("share/Omrivi/panel.json.tmp-d4E5f6", "{");
    const std::string other = harness.home.writeFile("share/Omrivi/status.json.tmp-g7H8i9", "{");
    // Five minutes back is the "aged past any write" age for the abandoned file; the fresh one
    // keeps its current time.
    const auto old = std::filesystem::last_write_time(abandoned) - std::chrono::minutes(5);
    std::filesystem::last_write_time(abandoned, old);
    std::filesystem::last_write_time(other, old);
    // Only the aged panel.json temporary file is removed. The fresh one and the other file's
    // temporary file stay, and the new panel file is still written.
    PanelSnapshot::write(path, snapshot());
    EXPECT_FALSE(std::filesystem::exists(abandoned));
    EXPECT_TRUE(std::filesystem::exists(fresh));
    EXPECT_TRUE(std::filesystem::exists(other));  // another file's, for its own writer
    EXPECT_EQ(json::parse(testing::readFile(path))["version"], 1);
}

}  // namespace
}  // namespace omrivi
