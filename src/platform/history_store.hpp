#pragma once

// The usage history in an embedded SQLite database under the XDG state folder. Every call is
// bounded in time: a database locked by another process is waited for at most kBusyTimeout.
// A locked, full or unreadable database makes the call fail with HistoryError and changes
// nothing; a corrupt one is moved aside (never truncated) and the next call starts a new one.
// The schema is versioned (PRAGMA user_version) and every earlier version is migrated forward
// when the file is opened; a later version is left alone.

#include <chrono>
#include <memory>
#include <string>

#include "platform/history_log.hpp"

namespace omrivi::platform {

struct SqliteFailure;  // what SQLite reports, within the store's own file

class HistoryStore : public HistoryLog {
  public:
    static constexpr int kVersion = 2;
    static constexpr std::chrono::milliseconds kBusyTimeout{250};
    static constexpr const char* kFileName = "history.sqlite";
    static constexpr const char* kMemory = ":memory:";
    // Reset moments this close count as the same, so that a source that reports its reset
    // with a little jitter still gives identical readings.
    static constexpr double kResetTolerance = 60;

    // $XDG_STATE_HOME/Omrivi/history.sqlite.
    static std::string standardPath();

    enum class Access {
        writer,  // creates the folder and the file, moves a corrupt file aside
        reader,  // creates and moves nothing: a missing file holds no runs
    };

    // Opens nothing yet: each call opens the file and closes it again, the first one checking
    // it whole (and a call after a failure tries again). `path` may be kMemory: a database in
    // memory, kept for the store's life.
    explicit HistoryStore(std::string path, Access access = Access::writer);
    // Folds the write-ahead log back into the file.
    ~HistoryStore() override;
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    void record(const std::vector<HistoryReading>& readings, TimePoint at) override;
    void prune(TimePoint before) override;
    std::vector<HistoryEntry> entries(const HistoryQuery& query) override;

    const std::string& path() const { return path_; }

  private:
    class Database;
    class Call;

    // The open database; none for a reader whose file does not exist.
    Database* open();
    // Throws the HistoryError for an SQLite failure; a corrupt file is moved aside first.
    [[noreturn]] void fail(const SqliteFailure& failure);
    std::string moveAside();
    // The number of a window in the file, added when it is new.
    std::int64_t seriesId(Database& database, const HistorySeries& series);

    std::string path_;
    Access access_;
    std::unique_ptr<Database> database_;  // during a call
    bool verified_ = false;               // opened, and found whole, once
};

}  // namespace omrivi::platform
