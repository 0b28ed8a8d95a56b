// `omrivi --history` as scripts run it: the real binary over history files written here with
// the store, in CSV and JSON, by source and by days, and what it says of a file it cannot read.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/history_store.hpp"
#include "support/temp_home.hpp"

namespace omrivi {
namespace {

using nlohmann::json;
using platform::HistoryReading;

// Path of the history store relative to the temporary home; history() points XDG_STATE_HOME at the
// .local/state part of the same home, so the binary and the store written here meet at this file.
constexpr const char* kFile = ".local/state/Omrivi/history.sqlite";

// Turns fractional days into seconds (1.5 gives 129600 s) and subtracts them from now, then floors
// to whole seconds so the expected times carry no fraction that the second-resolution text from
// iso() could not show.
TimePoint daysAgo(double days) {
    return std::chrono::floor<std::chrono::seconds>(
        std::chrono::system_clock::now() - std::chrono::duration_cast<TimePoint::duration>(
                                               std::chrono::duration<double>(days * 86400)));
}

class History : public ::testing::Test {
  protected:
    // Options are pasted unquoted into the shell command after --history, so callers pass words
    // already escaped for the shell, as the quoted claude source below does.
    testing::CommandResult history(const std::string& options = "") const {
        return testing::runWithHome(
            home.path(), "XDG_STATE_HOME=" + testing::shellQuote(home.path() + "/.local/state") +
                             " " OMRIVI_BINARY " --history " + options);
    }

    // Codex a day and a half ago and now; a Claude account whose name needs quoting in CSV.
    void writeFixture() {
        platform::HistoryStore store(home.path() + "/" + kFile);
        const platform::HistorySeries codex{"codex", "codex", 0, 300};
        const platform::HistorySeries weekly{"codex", "codex", 1, 10080};
        const platform::HistorySeries claude{"claude:Work, \"Team\"", "claude", 0, std::nullopt};
        // The second record repeats the same reading 12 five minutes later and becomes one row
        // spanning old to old+5 min, while 40.25 at recent starts a new row; the weekly series has
        // window index 1 and appears as "secondary", and the claude series has no minutes, giving
        // an empty cell.
        store.record({{codex, 12, 1'800'000'000}, {weekly, 3.5, std::nullopt}}, old);
        store.record({{codex, 12, 1'800'000'000}}, old + std::chrono::minutes(5));
        store.record({{codex, 40.25, 1'800'000'000}, {claude, 7, std::nullopt}}, recent);
    }

    // Formats in UTC with gmtime_r; strftime returns the count of characters written, which sizes
    // the string, and 32 bytes hold the 20-character result.
    std::string iso(TimePoint moment) const {
        const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
        char text[32];
        std::tm parts{};
        ::gmtime_r(&seconds, &parts);
        return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts));
    }

    testing::TempHome home;
    // Initialised once per test when the fixture is built, so every expected time in a test
    // derives from the same two instants; recent is 0.01 days, about 864 s, before now.
    const TimePoint old = daysAgo(1.5);
    const TimePoint recent = daysAgo(0.01);
};

// Rows come sorted by source, so the claude account precedes codex; its key holds a comma and
// quotes, so the cell is quoted with each inner quote doubled.
TEST_F(History, CsvForSpreadsheets) {
    writeFixture();
    const auto run = history();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "source,bucket,window,minutes,from,to,used,resets_at\n"
              "\"claude:Work, \"\"Team\"\"\",claude,primary,," +
                  iso(recent) + "," + iso(recent) +
                  ",7,\n"
                  "codex,codex,primary,300," +
                  iso(old) + "," + iso(old + std::chrono::minutes(5)) +
                  ",12,2027-01-15T08:00:00Z\n"
                  "codex,codex,primary,300," +
                  iso(recent) + "," + iso(recent) +
                  ",40.25,2027-01-15T08:00:00Z\n"
                  "codex,codex,secondary,10080," +
                  iso(old) + "," + iso(old) + ",3.5,\n");
}

// A key that starts like a formula is text in a spreadsheet: a leading apostrophe, the rest
// as it came. JSON keeps the keys exactly.
TEST_F(History, CsvCellsNeverStartAFormula) {
    const struct {
        const char* key;
        const char* cell;
    } cases[] = {
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+1", "'+1"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tcmd", "'\\u0009cmd"},
        {"\rcmd", "\"'\\u000dcmd\""},
        {"a=b", "a=b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Each case starts from an empty store so the CSV has one data row; the store lives in its
        // own block so it is closed before the binary reads the file.
        std::filesystem::remove_all(home.path() + "/.local/state");
        {
            platform::HistoryStore store(home.path() + "/" + kFile);
            store.record({{{"claude:x", c.key, 0, 300}, 5, std::nullopt}}, recent);
        }
        const auto csv = history();
        ASSERT_EQ(csv.status, 0) << csv.err;
        const std::string row = csv.out.substr(csv.out.find('\n') + 1);
        // Cutting at ",primary," isolates the source and bucket cells whatever escaping the bucket
        // received.
        EXPECT_EQ(row.substr(0, row.find(",primary,")), std::string("claude:x,") + c.cell);
        const auto listed = json::parse(history("--format json").out);
        EXPECT_EQ(listed[0]["bucket"], c.key);
    }
}

TEST_F(History, JsonBySourceAndDays) {
    writeFixture();
    const struct {
        const char* options;
        std::vector<double> used;
    } cases[] = {
        {"--format json", {7, 12, 40.25, 3.5}},
        {"--format json --source codex", {12, 40.25, 3.5}},
        {"--format json --source claude", {7}},  // every account of the provider
        {"--format json --source claude:Work,\\ \\\"Team\\\"", {7}},
        {"--format json --source gemini", {}},
        {"--format json --days 1", {7, 40.25}},
        {"--days 2 --format json --source codex", {12, 40.25, 3.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const auto run = history(c.options);
        ASSERT_EQ(run.status, 0) << run.err;
        // Each JSON answer is a single line, so exactly one newline is expected.
        ASSERT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
        std::vector<double> used;
        for (const auto& each : json::parse(run.out))
            used.push_back(each["used"]);
        EXPECT_EQ(used, c.used);
    }
    // In JSON, from and to are seconds since the epoch as numbers and resetsAt keeps the stored
    // value, unlike the ISO text of the CSV.
    const json first = json::parse(history("--format json --source codex").out)[0];
    EXPECT_EQ(first, (json{{"source", "codex"},
                           {"bucket", "codex"},
                           {"window", "primary"},
                           {"minutes", 300},
                           {"from", std::chrono::duration<double>(old.time_since_epoch()).count()},
                           {"to", std::chrono::duration<double>(
                                      (old + std::chrono::minutes(5)).time_since_epoch())
                                      .count()},
                           {"used", 12.0},
                           {"resetsAt", 1'800'000'000.0}}));
}

TEST_F(History, NoHistoryYetIsNoError) {
    EXPECT_EQ(history().out, "source,bucket,window,minutes,from,to,used,resets_at\n");
    EXPECT_EQ(history("--format json").out, "[]\n");
    EXPECT_EQ(history().status, 0);
    // Reading with no history prints only the header or an empty list and creates no state folder.
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/.local/state"));
}

// An unreadable store ends with status 1, nothing on stdout and a message prefixed "--history: ".
TEST_F(History, AFileItCannotReadIsAnErrorAndStaysAsItIs) {
    const struct {
        const char* name;
        std::string contents;
        const char* says;
    } cases[] = {
        {"not a database", std::string(4096, 'x'), "sérült"},
        {"an empty folder in its place", "", "nem érhető el"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home.path() + "/.local/state");
        // Empty contents mark the case where a folder takes the file's place.
        if (c.contents.empty())
            std::filesystem::create_directories(home.path() + "/" + kFile);
        else
            home.writeFile(kFile, c.contents);
        const auto run = history();
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("--history: ")) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        if (!c.contents.empty()) {
            // The unreadable file is left byte for byte as it was.
            EXPECT_EQ(home.read(kFile), c.contents);
        }
    }
}

// Bad options exit with 2, apart from the 1 of an unreadable file: missing values, zero, negative,
// fractional, non-numeric and overflowing day counts all count as wrong.
TEST_F(History, AWrongOptionIsAnError) {
    for (const char* options : {"--format xml", "--format", "--source", "--days", "--days 0",
                                "--days -3", "--days 1.5", "--days x", "--days 99999999999"}) {
        SCOPED_TRACE(options);
        const auto run = history(options);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
    }
}

}  // namespace
}  // namespace omrivi
