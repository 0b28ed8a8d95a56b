// The usage history's SQLite store on real files: runs of identical readings, pruning, the
// queries, and what a locked, full, corrupt or later-version file does to it.

#include "platform/history_store.hpp"

#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "support/temp_home.hpp"

namespace omrivi::platform {
namespace {

using namespace std::chrono_literals;

// A fixed starting moment in whole seconds, so every minute(n) below lands on an exact second
// count.
const TimePoint kStart{std::chrono::seconds(1'790'000'000)};

// minute(3) is kStart plus 180 s. The tests record one refresh per minute.
TimePoint minute(int count) {
    return kStart + std::chrono::minutes(count);
}

// The bucket is the source up to its first colon: "claude:a" gives "claude". "codex" has no colon,
// so find returns npos and substr keeps the whole string. The slot is 0 and the length is 300
// minutes.
HistorySeries fiveHours(const std::string& source = "codex") {
    return {source, source.substr(0, source.find(':')), 0, 300};
}

// The default reset, 1'790'018'000, is kStart plus 18000 s, which is the end of a 300-minute
// window that began at kStart.
HistoryReading reading(double used, std::optional<double> resetsAt = 1'790'018'000,
                       HistorySeries series = fiveHours()) {
    return {std::move(series), used, resetsAt};
}

// An expected run: one series, percentage and reset, first seen at from and last seen at to.
HistoryEntry entry(double used, TimePoint from, TimePoint to,
                   std::optional<double> resetsAt = 1'790'018'000,
                   HistorySeries series = fiveHours()) {
    return {std::move(series), used, resetsAt, from, to};
}

}  // namespace

// For assertion messages.
void PrintTo(const HistoryEntry& entry, std::ostream* out) {
    // Prints times as seconds after kStart, so a failed comparison shows +60 rather than a long
    // epoch count.
    const auto at = [](TimePoint moment) {
        return std::chrono::duration_cast<std::chrono::seconds>(moment - kStart).count();
    };
    *out << entry.series.source << "/" << entry.series.bucket << "/" << entry.series.slot << " "
         << entry.usedPercent << "% from +" << at(entry.from) << " s to +" << at(entry.to)
         << " s, reset " << (entry.resetsAt ? std::to_string(*entry.resetsAt) : "none");
}

namespace {

// A plain connection of the test's own, beside the store's.
class RawDatabase {
  public:
    explicit RawDatabase(const std::string& path) {
        EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    }
    ~RawDatabase() { sqlite3_close(db_); }
    int execute(const std::string& sql) {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    }
    // Returns the first column of the first row, or -1 when the statement yields no row.
    std::int64_t number(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr);
        const std::int64_t value =
            sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        return value;
    }

  private:
    sqlite3* db_ = nullptr;
};

class HistoryStoreTest : public ::testing::Test {
  protected:
    std::string path() const { return home.path() + "/state/Omrivi/history.sqlite"; }
    std::vector<HistoryEntry> all() { return store.entries({}); }
    // The HistoryError kind that `call` throws; none when it throws nothing.
    template <typename Call>
    std::optional<HistoryError::Kind> failure(Call&& call) {
        // Any exception other than HistoryError passes through and fails the test.
        try {
            call();
        } catch (const HistoryError& error) {
            return error.kind;
        }
        return std::nullopt;
    }

    // Declared before store, so the temporary home already exists when store{path()} is built from
    // it.
    testing::TempHome home;
    HistoryStore store{path()};
};

// One table row: the readings of each refresh, recorded one minute apart, and the runs expected
// afterwards.
struct DedupeCase {
    const char* name;
    std::vector<std::vector<HistoryReading>> refreshes;  // one a minute
    std::vector<HistoryEntry> expected;
};

TEST_F(HistoryStoreTest, KeepsEachRunOfIdenticalReadingsOnce) {
    const auto weekly = HistorySeries{"codex", "codex", 1, 10080};
    const double reset = 1'790'018'000;
    // Worked cases. reset+0.4 and reset-60 still count as the unchanged reset, while reset+61
    // starts a new run. 25.459999999 counts as 25.46, but 25.47 does not. A NaN reading between
    // two 10s is dropped, and the run of 10 spans minutes 0 to 2 across it.
    const DedupeCase cases[] = {
        {"identical readings extend one run",
         {{reading(10)}, {reading(10)}, {reading(10)}},
         {entry(10, minute(0), minute(2))}},
        {"a change starts a new run",
         {{reading(10)}, {reading(10)}, {reading(12)}},
         {entry(10, minute(0), minute(1)), entry(12, minute(2), minute(2))}},
        {"only consecutive readings are merged",
         {{reading(10)}, {reading(12)}, {reading(10)}},
         {entry(10, minute(0), minute(0)), entry(12, minute(1), minute(1)),
          entry(10, minute(2), minute(2))}},
        {"a reset moment that jitters within a minute is the same",
         {{reading(10, reset)}, {reading(10, reset + 0.4)}, {reading(10, reset - 60)}},
         {entry(10, minute(0), minute(2), reset)}},
        {"a reset moment that moves is a new window",
         {{reading(10, reset)}, {reading(10, reset + 61)}},
         {entry(10, minute(0), minute(0), reset), entry(10, minute(1), minute(1), reset + 61)}},
        {"a reset moment that appears",
         {{reading(10, std::nullopt)}, {reading(10, std::nullopt)}, {reading(10, reset)}},
         {entry(10, minute(0), minute(1), std::nullopt), entry(10, minute(2), minute(2), reset)}},
        {"hundredths are kept, beyond them is noise",
         {{reading(25.46)}, {reading(25.459999999)}, {reading(25.47)}},
         {entry(25.46, minute(0), minute(1)), entry(25.47, minute(2), minute(2))}},
        {"each window is a run of its own",
         {{reading(10), reading(3, reset, weekly)},
          {reading(11), reading(3, reset, weekly)},
          {reading(11), reading(3, reset, weekly)}},
         {entry(10, minute(0), minute(0)), entry(11, minute(1), minute(2)),
          entry(3, minute(0), minute(2), reset, weekly)}},
        {"a percentage that is no number is left out",
         {{reading(10)}, {reading(std::numeric_limits<double>::quiet_NaN())}, {reading(10)}},
         {entry(10, minute(0), minute(2))}},
        {"an empty refresh keeps nothing", {{}, {}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no state folder, so the runs of an earlier case cannot merge into
        // this one.
        std::filesystem::remove_all(home.path() + "/state");
        HistoryStore fresh(path());
        for (std::size_t index = 0; index < c.refreshes.size(); ++index)
            fresh.record(c.refreshes[index], minute(int(index)));
        EXPECT_EQ(fresh.entries({}), c.expected);
    }
}

TEST_F(HistoryStoreTest, QueriesBySourceKeyOrProviderAndByLastSeen) {
    const auto claudeA = fiveHours("claude:a"), claudeB = fiveHours("claude:b");
    const auto look = fiveHours("claudex");
    // claude:b is recorded before claude:a, yet the entries come back ordered by source.
    store.record({reading(1, 1, claudeB), reading(2, 1, claudeA), reading(3, 1, look), reading(4)},
                 minute(0));
    store.record({reading(5)}, minute(10));
    const auto sources = [&](const HistoryQuery& query) {
        std::vector<std::string> found;
        for (const auto& each : store.entries(query))
            found.push_back(each.series.source + "=" + std::to_string(int(each.usedPercent)));
        return found;
    };
    using List = std::vector<std::string>;
    EXPECT_EQ(sources({}), (List{"claude:a=2", "claude:b=1", "claudex=3", "codex=4", "codex=5"}));
    // "claude" matches both sources whose bucket is claude. It does not match claudex, whose
    // bucket is claudex.
    EXPECT_EQ(sources({{}, "claude"}), (List{"claude:a=2", "claude:b=1"}));
    EXPECT_EQ(sources({{}, "claude:b"}), (List{"claude:b=1"}));
    // "claude:" is neither a whole source nor a bucket, so it matches nothing.
    EXPECT_EQ(sources({{}, "claude:"}), (List{}));
    // codex=4 was last seen at minute 0, before minute 5, so only codex=5, last seen at minute 10,
    // remains.
    EXPECT_EQ(sources({minute(5), "codex"}), (List{"codex=5"}));
    // Minute 11 is later than every last-seen time, so nothing qualifies.
    EXPECT_EQ(sources({minute(11), std::nullopt}), (List{}));
}

TEST_F(HistoryStoreTest, PruningForgetsRunsLastSeenBeforeTheCutOff) {
    store.record({reading(1)}, minute(0));
    store.record({reading(2)}, minute(10));
    store.record({reading(2)}, minute(30));  // the run began before the cut-off
    store.record({reading(3)}, minute(40));
    // The cut-off at minute 20 drops the run last seen at minute 0. It keeps the run from 10 to
    // 30, because only the last-seen time is compared.
    store.prune(minute(20));
    EXPECT_EQ(all(),
              (std::vector{entry(2, minute(10), minute(30)), entry(3, minute(40), minute(40))}));
    // Minute 41 is after the last run's minute 40, so every run goes.
    store.prune(minute(41));
    EXPECT_EQ(all(), std::vector<HistoryEntry>{});
    // Still usable, and the same file.
    store.record({reading(4)}, minute(50));
    // A second store on the same path sees the new run, so pruning left the file in place and
    // writable.
    EXPECT_EQ(HistoryStore(path()).entries({}), (std::vector{entry(4, minute(50), minute(50))}));
}

TEST_F(HistoryStoreTest, WritesAheadInALogAndKeepsItsVersion) {
    store.record({reading(1)}, minute(0));
    RawDatabase raw(path());
    EXPECT_EQ(raw.number("PRAGMA user_version"), HistoryStore::kVersion);
    std::filesystem::path log(path() + "-wal");
    // The -wal companion beside the file shows that the database uses write-ahead logging.
    EXPECT_TRUE(std::filesystem::exists(log));
    const auto folder = std::filesystem::status(std::filesystem::path(path()).parent_path());
    // Only the owner may read, write or enter the state folder: permissions 0700.
    EXPECT_EQ(folder.permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

struct MigrationCase {
    const char* name;
    std::function<void(const std::string&)> prepare;
    std::vector<HistoryEntry> before;  // what the file held already
};

// A file of every earlier version is carried forward when it is opened, its runs intact: a
// run that goes on across the change is still one run.
TEST_F(HistoryStoreTest, MigratesFromEveryEarlierVersion) {
    const HistorySeries weekly{"codex", "codex", 1, 10080};
    const HistorySeries noLength{"claude:a", "claude", 0, std::nullopt};
    const MigrationCase cases[] = {
        {"version 0: no file", [](const std::string&) {}, {}},
        {"version 0: an empty file",
         [](const std::string& file) {
             std::filesystem::create_directories(std::filesystem::path(file).parent_path());
             std::ofstream{file};
         },
         {}},
        {"version 1",
         [](const std::string& file) {
             std::filesystem::create_directories(std::filesystem::path(file).parent_path());
             RawDatabase raw(file);
             // A version-1 file. 1790000000 is minute 0, 1790000300 is minute 5, 1790000360 is
             // minute 6, and 1790000060 to 1790000120 are minutes 1 to 2. The NULL minutes column
             // gives the claude series no length.
             ASSERT_EQ(raw.execute(R"(
                 CREATE TABLE readings (source TEXT NOT NULL, bucket TEXT NOT NULL,
                     slot INTEGER NOT NULL, minutes INTEGER, first_seen INTEGER NOT NULL,
                     last_seen INTEGER NOT NULL, used REAL NOT NULL, resets_at INTEGER);
                 CREATE INDEX readings_by_window ON readings (source, bucket, slot, first_seen);
                 INSERT INTO readings VALUES
                     ('codex', 'codex', 0, 300, 1790000000, 1790000300, 12, 1790018000),
                     ('codex', 'codex', 0, 300, 1790000360, 1790000360, 12.25, 1790018000),
                     ('codex', 'codex', 1, 10080, 1790000000, 1790000360, 3, NULL),
                     ('claude:a', 'claude', 0, NULL, 1790000060, 1790000120, 7, 1790003600);
                 PRAGMA user_version = 1;)"),
                       SQLITE_OK);
         },
         {entry(7, minute(1), minute(2), 1'790'003'600, noLength), entry(12, minute(0), minute(5)),
          entry(12.25, minute(6), minute(10)),
          entry(3, minute(0), minute(6), std::nullopt, weekly)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home.path() + "/state");
        c.prepare(path());
        {
            HistoryStore store(path());
            // Recording 12.25 at minute 10 extends the version-1 run of 12.25 from minute 6 to
            // minute 10 instead of starting a new run. In the empty cases this reading is the only
            // run.
            store.record({reading(12.25)}, minute(10));
            auto expected = c.before;
            if (expected.empty())
                expected.push_back(entry(12.25, minute(10), minute(10)));
            EXPECT_EQ(store.entries({}), expected);
        }
        RawDatabase raw(path());
        EXPECT_EQ(raw.number("PRAGMA user_version"), HistoryStore::kVersion);
        // After migration the old readings table is gone: the count must be 0.
        EXPECT_EQ(raw.number("SELECT count(*) FROM sqlite_schema WHERE name = 'readings'"), 0);
    }
}

// Another process holds the write lock: the store waits a moment, gives up with "busy" and
// keeps nothing; once the lock is gone it goes on.
TEST_F(HistoryStoreTest, ALockedDatabaseSkipsTheReadingAndRecovers) {
    store.record({reading(1)}, minute(0));
    RawDatabase other(path());
    // BEGIN EXCLUSIVE on the second connection holds the write lock, so the store's write at
    // minute 1 cannot get it.
    ASSERT_EQ(other.execute("BEGIN EXCLUSIVE"), SQLITE_OK);
    EXPECT_EQ(failure([&] { store.record({reading(2)}, minute(1)); }), HistoryError::Kind::busy);
    ASSERT_EQ(other.execute("COMMIT"), SQLITE_OK);
    // Nothing of the busy attempt was kept.
    EXPECT_EQ(all(), (std::vector{entry(1, minute(0), minute(0))}));
    // Once the lock is released, the next reading is kept as usual.
    store.record({reading(3)}, minute(2));
    EXPECT_EQ(all(), (std::vector{entry(1, minute(0), minute(0)), entry(3, minute(2), minute(2))}));
}

struct CorruptCase {
    const char* name;
    std::function<void(const std::string&)> damage;
};

// A corrupt file is moved aside as it is, the reading that found it skipped, and the next one
// goes into a new file.
TEST_F(HistoryStoreTest, ACorruptFileIsMovedAsideAndStartedAfresh) {
    const CorruptCase cases[] = {
        {"not a database",
         [](const std::string& file) {
             // 8192 bytes of 'x' replace the whole file, so it has no SQLite header at all.
             std::ofstream(file, std::ios::trunc) << std::string(8192, 'x');
         }},
        {"a damaged page",
         [](const std::string& file) {
             // Page 2 onwards, past the header, made garbage.
             std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
             // The garbage begins at byte 4104, which leaves the first 4096 bytes, and with them
             // the header, as they were.
             bytes.seekp(4096 + 8);
             const std::string garbage(4000, '\xA5');
             bytes.write(garbage.data(), std::streamsize(garbage.size()));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home.path() + "/state");
        {
            // The block closes this store before the damage, so no connection of its own is open
            // on the file while it is changed.
            HistoryStore first(path());
            std::vector<HistoryReading> many;
            for (int series = 0; series < 40; ++series)
                many.push_back(reading(1, 1, {"codex", "bucket" + std::to_string(series), 0, 300}));
            first.record(many, minute(0));
        }
        c.damage(path());
        // The damaged bytes, kept to compare with the file that is moved aside.
        const std::string damaged = testing::readFile(path());

        HistoryStore store(path());
        EXPECT_EQ(failure([&] { store.record({reading(2)}, minute(1)); }),
                  HistoryError::Kind::corrupt);
        std::vector<std::filesystem::path> aside;
        // Counts files named history.sqlite.corrupt-… but not a companion ending in -wal, so
        // exactly one moved file must be found.
        for (const auto& file : std::filesystem::directory_iterator(home.path() + "/state/Omrivi"))
            if (file.path().filename().string().starts_with("history.sqlite.corrupt-") &&
                !file.path().string().ends_with("-wal"))
                aside.push_back(file.path());
        ASSERT_EQ(aside.size(), 1u);
        // Moved as it was: the file aside must hold the damaged bytes unchanged.
        EXPECT_EQ(testing::readFile(aside[0]), damaged);

        // The reading after the failed one goes into a new file, which holds only this run.
        store.record({reading(3)}, minute(2));
        EXPECT_EQ(store.entries({}), (std::vector{entry(3, minute(2), minute(2))}));
    }
}

// A reader moves nothing aside and creates nothing.
TEST_F(HistoryStoreTest, AReaderNeverCreatesOrMovesAFile) {
    HistoryStore reader(path(), HistoryStore::Access::reader);
    EXPECT_EQ(reader.entries({}), std::vector<HistoryEntry>{});
    // Not even the state folder was made.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path()).parent_path()));

    home.writeFile("state/Omrivi/history.sqlite", std::string(8192, 'x'));
    EXPECT_EQ(failure([&] { reader.entries({}); }), HistoryError::Kind::corrupt);
    // The reader left the corrupt file in place and unchanged.
    EXPECT_EQ(testing::readFile(path()), std::string(8192, 'x'));
}

// A file of a later version is another program's: left as it is, never written.
TEST_F(HistoryStoreTest, ALaterVersionIsLeftAlone) {
    store.record({reading(1)}, minute(0));
    {
        RawDatabase raw(path());
        // One above the store's own version marks the file as a later program's.
        raw.execute("PRAGMA user_version = " + std::to_string(HistoryStore::kVersion + 1));
    }
    HistoryStore later(path());
    EXPECT_EQ(failure([&] { later.record({reading(2)}, minute(1)); }),
              HistoryError::Kind::newerVersion);
    EXPECT_EQ(failure([&] { later.entries({}); }), HistoryError::Kind::newerVersion);
    RawDatabase raw(path());
    // The file still holds its one run: neither the refused write nor the refused read changed it.
    EXPECT_EQ(raw.number("SELECT count(*) FROM runs"), 1);
}

TEST_F(HistoryStoreTest, AFolderThatCannotBeWrittenIsUnavailable) {
    // A plain file sits where the state folder should be, so no folder can be made there.
    home.writeFile("state/Omrivi", "a file where the folder should be");
    EXPECT_EQ(failure([&] { store.record({reading(1)}, minute(0)); }),
              HistoryError::Kind::unavailable);
}

// The disk fills up: a small memory file system of the test's own, mounted in a mount
// namespace of a child process (as a user namespace's root where that is allowed), so that
// nothing else sees it. Skipped where neither namespace can be had.
TEST_F(HistoryStoreTest, AFullDiskSkipsTheReadingAndKeepsWhatWasKept) {
    const std::string folder = home.path() + "/small";
    std::filesystem::create_directories(folder);
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    // Only the child changes namespaces and mounts, so the test process keeps the real file
    // system.
    const pid_t child = ::fork();
    if (child == 0) {
        // A mount namespace alone needs privilege. Where it fails, a user namespace makes the
        // child root inside it, which then allows the mount namespace.
        if (::unshare(CLONE_NEWNS) != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                ::_exit(77);
            // setgroups must be denied before an unprivileged process may write gid_map. Each map
            // turns id 0 inside into the test's own id outside.
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        }
        // Making every mount private first keeps the tmpfs mount from reaching the parent's
        // namespace. 160 KiB fills up after few steps.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=160k") != 0)
            ::_exit(77);
        HistoryStore small(folder + "/history.sqlite");
        small.record({reading(1)}, minute(0));
        try {
            // Each step records ten series with buckets of over 300 characters, so the file grows
            // fast. The 5000 steps only bound the loop.
            for (int step = 1; step < 5000; ++step) {
                std::vector<HistoryReading> many;
                for (int series = 0; series < 10; ++series)
                    many.push_back(
                        reading(step, 1,
                                {"codex", std::string(300, 'b') + std::to_string(series), 0, 300}));
                small.record(many, minute(step));
            }
        } catch (const HistoryError& error) {
            // The child reports by exit status: 2 for any other kind of failure, 3 when the first
            // run was lost, 1 when the disk never filled, and 0 on success. _exit skips the exit
            // handlers copied from the test process.
            if (error.kind != HistoryError::Kind::full) {
                std::fprintf(stderr, "%s\n", error.what());
                ::_exit(2);
            }
            // What was kept before is still there.
            const auto kept = small.entries({{}, "codex"});
            ::_exit(std::find(kept.begin(), kept.end(), entry(1, minute(0), minute(0))) !=
                            kept.end()
                        ? 0
                        : 3);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Only a normal exit with status 0 passes, and 77 becomes a skip.
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace omrivi::platform
