#include "platform/history_store.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/paths.hpp"
#include "platform/runtime_library.hpp"

namespace omrivi::platform {

// An SQLite result other than success, with its message, on its way to HistoryStore::fail
// (taken at once: a rollback on the way would overwrite it).
struct SqliteFailure {
    int code;
    std::string message;
};

namespace {

// libsqlite3, opened with the first connection of the process and closed with the last. A
// store opens its file for one call at a time, so that the monitor, which writes its history
// once a refresh, minutes apart, does not keep the library (over a megabyte resident) between
// the writes; the command line's other modes never load it.
struct Sqlite {
    void* library;
    decltype(&sqlite3_open_v2) open_v2;
    decltype(&sqlite3_close_v2) close_v2;
    decltype(&sqlite3_errmsg) errmsg;
    decltype(&sqlite3_errstr) errstr;
    decltype(&sqlite3_extended_result_codes) extended_result_codes;
    decltype(&sqlite3_db_config) db_config;
    decltype(&sqlite3_busy_timeout) busy_timeout;
    decltype(&sqlite3_exec) exec;
    decltype(&sqlite3_last_insert_rowid) last_insert_rowid;
    decltype(&sqlite3_prepare_v3) prepare_v3;
    decltype(&sqlite3_finalize) finalize;
    decltype(&sqlite3_reset) reset;
    decltype(&sqlite3_clear_bindings) clear_bindings;
    decltype(&sqlite3_bind_int64) bind_int64;
    decltype(&sqlite3_bind_double) bind_double;
    decltype(&sqlite3_bind_text) bind_text;
    decltype(&sqlite3_bind_null) bind_null;
    decltype(&sqlite3_step) step;
    decltype(&sqlite3_column_type) column_type;
    decltype(&sqlite3_column_int64) column_int64;
    decltype(&sqlite3_column_double) column_double;
    decltype(&sqlite3_column_text) column_text;
    decltype(&sqlite3_column_bytes) column_bytes;
};

std::optional<Sqlite> loadSqlite() {
    void* l = ::dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    Sqlite api{};
    const bool bound =
        l && bind(l, "sqlite3_open_v2", api.open_v2) && bind(l, "sqlite3_close_v2", api.close_v2) &&
        bind(l, "sqlite3_errmsg", api.errmsg) && bind(l, "sqlite3_errstr", api.errstr) &&
        bind(l, "sqlite3_extended_result_codes", api.extended_result_codes) &&
        bind(l, "sqlite3_db_config", api.db_config) &&
        bind(l, "sqlite3_busy_timeout", api.busy_timeout) && bind(l, "sqlite3_exec", api.exec) &&
        bind(l, "sqlite3_last_insert_rowid", api.last_insert_rowid) &&
        bind(l, "sqlite3_prepare_v3", api.prepare_v3) &&
        bind(l, "sqlite3_finalize", api.finalize) && bind(l, "sqlite3_reset", api.reset) &&
        bind(l, "sqlite3_clear_bindings", api.clear_bindings) &&
        bind(l, "sqlite3_bind_int64", api.bind_int64) &&
        bind(l, "sqlite3_bind_double", api.bind_double) &&
        bind(l, "sqlite3_bind_text", api.bind_text) &&
        bind(l, "sqlite3_bind_null", api.bind_null) && bind(l, "sqlite3_step", api.step) &&
        bind(l, "sqlite3_column_type", api.column_type) &&
        bind(l, "sqlite3_column_int64", api.column_int64) &&
        bind(l, "sqlite3_column_double", api.column_double) &&
        bind(l, "sqlite3_column_text", api.column_text) &&
        bind(l, "sqlite3_column_bytes", api.column_bytes);
    if (!bound) {
        if (l)
            ::dlclose(l);
        return std::nullopt;
    }
    api.library = l;
    return api;
}

std::mutex loading;
std::optional<Sqlite> loaded;  // while `users` is not 0
int users = 0;

// Holds the library loaded for as long as it lives; throws when it cannot be loaded.
class SqliteUse {
  public:
    SqliteUse() {
        const std::lock_guard lock(loading);
        if (users == 0 && !(loaded = loadSqlite()))
            throw SqliteFailure{SQLITE_CANTOPEN, "libsqlite3.so.0 nem tölthető be"};
        ++users;
    }
    ~SqliteUse() {
        const std::lock_guard lock(loading);
        if (--users == 0) {
            ::dlclose(loaded->library);
            loaded.reset();
        }
    }
    SqliteUse(const SqliteUse&) = delete;
    SqliteUse& operator=(const SqliteUse&) = delete;
};

// The loaded functions, for a caller that holds a SqliteUse.
const Sqlite& sqlite() {
    return *loaded;
}

// The schema's versions in order: migrations[i] takes a database of version i to i + 1, and
// a new file runs them all. A version once released never changes: a change is a new step.
constexpr const char* kMigrations[] = {
    // 1: one table of runs, a run being identical consecutive readings of one window.
    R"(CREATE TABLE readings (
           source TEXT NOT NULL,
           bucket TEXT NOT NULL,
           slot INTEGER NOT NULL,
           minutes INTEGER,
           first_seen INTEGER NOT NULL,
           last_seen INTEGER NOT NULL,
           used REAL NOT NULL,
           resets_at INTEGER);
       CREATE INDEX readings_by_window ON readings (source, bucket, slot, first_seen);)",
    // 2: the windows in a table of their own, so that a run holds numbers alone and is found
    // by its window's number and first moment without a second index; the last moment is kept
    // as the seconds since the first.
    R"(CREATE TABLE series (
           id INTEGER PRIMARY KEY,
           source TEXT NOT NULL,
           bucket TEXT NOT NULL,
           slot INTEGER NOT NULL,
           minutes INTEGER);
       CREATE UNIQUE INDEX series_by_window ON series (source, bucket, slot, ifnull(minutes, -1));
       CREATE TABLE runs (
           series INTEGER NOT NULL REFERENCES series (id),
           first_seen INTEGER NOT NULL,
           seen_for INTEGER NOT NULL,
           used REAL NOT NULL,
           resets_at INTEGER,
           PRIMARY KEY (series, first_seen)) WITHOUT ROWID;
       INSERT INTO series (source, bucket, slot, minutes)
           SELECT DISTINCT source, bucket, slot, minutes FROM readings
           ORDER BY source, bucket, slot, minutes;
       INSERT OR REPLACE INTO runs
           SELECT series.id, first_seen, last_seen - first_seen, used, resets_at
           FROM readings JOIN series USING (source, bucket, slot)
           WHERE series.minutes IS readings.minutes;
       DROP TABLE readings;)",
};
static_assert(std::size(kMigrations) == HistoryStore::kVersion);

[[noreturn]] void raise(sqlite3* db, int code) {
    throw SqliteFailure{code, db ? sqlite().errmsg(db) : sqlite().errstr(code)};
}

std::int64_t seconds(TimePoint moment) {
    return std::chrono::floor<std::chrono::seconds>(moment).time_since_epoch().count();
}

TimePoint moment(std::int64_t seconds) {
    return TimePoint(std::chrono::seconds(seconds));
}

// A used percentage as kept: to a hundredth of a point.
double kept(double used) {
    return std::round(used * 100) / 100;
}

// A reset moment as kept: whole seconds; none for one that is no finite moment.
std::optional<std::int64_t> kept(const std::optional<double>& resetsAt) {
    if (!resetsAt || !std::isfinite(*resetsAt) || std::fabs(*resetsAt) > 1e15)
        return std::nullopt;
    return static_cast<std::int64_t>(std::llround(*resetsAt));
}

class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (const int code =
                sqlite().prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
            code != SQLITE_OK)
            raise(db, code);
    }
    ~Statement() { sqlite().finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Clears the last run's state and bindings for the next.
    Statement& start() {
        sqlite().reset(statement_);
        sqlite().clear_bindings(statement_);
        return *this;
    }
    Statement& bind(int index, std::int64_t value) {
        return check(sqlite().bind_int64(statement_, index, value));
    }
    Statement& bind(int index, double value) {
        return check(sqlite().bind_double(statement_, index, value));
    }
    Statement& bind(int index, const std::string& value) {
        return check(sqlite().bind_text(statement_, index, value.data(), int(value.size()),
                                        SQLITE_TRANSIENT));
    }
    template <typename T>
    Statement& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : check(sqlite().bind_null(statement_, index));
    }

    // True when a row came, false when the statement is done.
    bool step() {
        const int code = sqlite().step(statement_);
        if (code == SQLITE_ROW)
            return true;
        if (code != SQLITE_DONE) {
            sqlite().reset(statement_);
            raise(db_, code);
        }
        return false;
    }
    void run() {
        while (step()) {
        }
    }

    bool isNull(int column) const {
        return sqlite().column_type(statement_, column) == SQLITE_NULL;
    }
    std::int64_t integer(int column) const { return sqlite().column_int64(statement_, column); }
    double real(int column) const { return sqlite().column_double(statement_, column); }
    std::string text(int column) const {
        const auto* bytes = sqlite().column_text(statement_, column);
        return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                                   std::size_t(sqlite().column_bytes(statement_, column)))
                     : std::string();
    }

  private:
    Statement& check(int code) {
        if (code != SQLITE_OK)
            raise(db_, code);
        return *this;
    }

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

void execute(sqlite3* db, const char* sql) {
    if (const int code = sqlite().exec(db, sql, nullptr, nullptr, nullptr); code != SQLITE_OK)
        raise(db, code);
}

std::int64_t pragmaNumber(sqlite3* db, const char* sql) {
    Statement statement(db, sql);
    return statement.step() ? statement.integer(0) : 0;
}

// A transaction that rolls back unless committed.
class Transaction {
  public:
    explicit Transaction(sqlite3* db) : db_(db) { execute(db, "BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (db_)
            sqlite().exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        execute(db_, "COMMIT");
        db_ = nullptr;
    }

  private:
    sqlite3* db_;
};

}  // namespace

class HistoryStore::Database {
  public:
    Database(const std::string& path, Access access) {
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW;
        if (access == Access::writer)
            flags |= SQLITE_OPEN_CREATE;
        const int code = sqlite().open_v2(path.c_str(), &db_, flags, nullptr);
        if (code != SQLITE_OK) {
            SqliteFailure failure{code, db_ ? sqlite().errmsg(db_) : sqlite().errstr(code)};
            sqlite().close_v2(db_);
            db_ = nullptr;
            throw failure;
        }
        sqlite().extended_result_codes(db_, 1);
        sqlite().busy_timeout(db_, static_cast<int>(kBusyTimeout.count()));
        // The connection of one call leaves the log as it is; the store folds it back into the
        // file when it goes (foldLogOnClose).
        sqlite().db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    ~Database() {
        for (auto* statement : {&findSeries, &addSeries, &lastRun, &extend, &insert})
            statement->reset();
        sqlite().close_v2(db_);
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* get() const { return db_; }

    // Closing this connection, the last one to the file, moves the log's pages into the file
    // and removes the log.
    void foldLogOnClose() { sqlite().db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr); }

    // The statements of record(), prepared once a connection.
    std::unique_ptr<Statement> findSeries, addSeries, lastRun, extend, insert;

  private:
    SqliteUse use_;  // first, so that the library goes after the connection
    sqlite3* db_ = nullptr;
};

// Closes the store's connection when the call that opened it ends; a memory database keeps
// its one connection, which is all there is of it.
class HistoryStore::Call {
  public:
    explicit Call(HistoryStore& store) : store_(store) {}
    ~Call() {
        if (store_.path_ != kMemory)
            store_.database_.reset();
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

  private:
    HistoryStore& store_;
};

std::string HistoryStore::standardPath() {
    return stateDirectory() + "/" + kFileName;
}

HistoryStore::HistoryStore(std::string path, Access access)
    : path_(std::move(path)), access_(access) {}

HistoryStore::~HistoryStore() {
    // The log goes back into the file, as it does whenever the last connection to a file
    // closes; a later start finds the file whole without it.
    if (access_ != Access::writer || !verified_ || path_ == kMemory)
        return;
    try {
        const Call call(*this);
        if (Database* database = open())
            database->foldLogOnClose();
    } catch (const HistoryError&) {
        // The log stays, and the next connection reads it.
    }
}

HistoryStore::Database* HistoryStore::open() {
    if (database_)
        return database_.get();
    std::error_code error;
    if (access_ == Access::reader && !std::filesystem::exists(path_, error))
        return nullptr;
    try {
        if (access_ == Access::writer) {
            const auto folder = std::filesystem::path(path_).parent_path();
            if (!folder.empty() && !std::filesystem::exists(folder, error)) {
                std::filesystem::create_directories(folder, error);
                ::chmod(folder.c_str(), 0700);
            }
        }
        auto database = std::make_unique<Database>(path_, access_);
        sqlite3* db = database->get();
        // Reading the header first tells a file that is no database from one that is.
        const auto version = pragmaNumber(db, "PRAGMA user_version");
        if (version > kVersion)
            throw HistoryError(HistoryError::Kind::newerVersion,
                               "Az előzmények adatbázisa újabb változatú (" +
                                   std::to_string(version) +
                                   "), mint amit ez az Omrivi ismer: " + path_);
        if (access_ == Access::writer && !verified_) {
            Statement check(db, "PRAGMA quick_check");
            if (!check.step() || check.text(0) != "ok")
                throw SqliteFailure{SQLITE_CORRUPT, check.text(0)};
        }
        if (version == 0)
            // Pages freed by pruning go back to the file system; only before the first table.
            execute(db, "PRAGMA auto_vacuum = INCREMENTAL");
        // Write-ahead logging: a refresh's commit appends to the log and syncs nothing; the
        // log is folded back into the file every 128 pages (half a megabyte) and cut back to
        // that size.
        execute(db,
                "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                "PRAGMA wal_autocheckpoint = 128; PRAGMA journal_size_limit = 524288");
        for (auto step = version; step < kVersion; ++step) {
            Transaction transaction(db);
            execute(db, kMigrations[step]);
            execute(db, ("PRAGMA user_version = " + std::to_string(step + 1)).c_str());
            transaction.commit();
        }
        database_ = std::move(database);
        verified_ = true;
        return database_.get();
    } catch (const SqliteFailure& failure) {
        fail(failure);
    }
}

std::string HistoryStore::moveAside() {
    database_.reset();
    verified_ = false;
    const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const std::string aside = path_ + ".corrupt-" + std::to_string(stamp);
    if (std::rename(path_.c_str(), aside.c_str()) != 0)
        return {};
    // The log belongs to the file moved aside; the shared-memory index is rebuilt from it.
    std::rename((path_ + "-wal").c_str(), (aside + "-wal").c_str());
    std::remove((path_ + "-shm").c_str());
    return aside;
}

void HistoryStore::fail(const SqliteFailure& failure) {
    switch (failure.code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw HistoryError(HistoryError::Kind::busy,
                               "Az előzmények adatbázisát egy másik folyamat zárolja: " + path_);
        case SQLITE_FULL:
            throw HistoryError(HistoryError::Kind::full,
                               "Az előzmények adatbázisa nem fér el a lemezen: " + path_);
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: {
            if (access_ == Access::reader)
                throw HistoryError(HistoryError::Kind::corrupt,
                                   "Az előzmények adatbázisa sérült: " + path_);
            const std::string aside = moveAside();
            if (aside.empty())
                throw HistoryError(
                    HistoryError::Kind::corrupt,
                    "Az előzmények adatbázisa sérült, és nem tehető félre: " + path_);
            throw HistoryError(HistoryError::Kind::corrupt,
                               "Az előzmények adatbázisa sérült; félretéve ide: " + aside +
                                   ". Új adatbázis indul.");
        }
        default:
            throw HistoryError(
                HistoryError::Kind::unavailable,
                "Az előzmények adatbázisa nem érhető el (" + failure.message + "): " + path_);
    }
}

void HistoryStore::record(const std::vector<HistoryReading>& readings, TimePoint at) {
    const Call call(*this);
    Database* database = open();
    if (!database)
        return;
    sqlite3* db = database->get();
    try {
        if (!database->insert) {
            database->findSeries = std::make_unique<Statement>(
                db,
                "SELECT id FROM series WHERE source = ?1 AND bucket = ?2 AND slot = ?3 AND "
                "ifnull(minutes, -1) = ifnull(?4, -1)");
            database->addSeries = std::make_unique<Statement>(
                db, "INSERT INTO series (source, bucket, slot, minutes) VALUES (?1, ?2, ?3, ?4)");
            database->lastRun = std::make_unique<Statement>(
                db,
                "SELECT first_seen, used, resets_at FROM runs WHERE series = ?1 "
                "ORDER BY first_seen DESC LIMIT 1");
            database->extend = std::make_unique<Statement>(
                db,
                "UPDATE runs SET seen_for = max(seen_for, ?3 - first_seen) "
                "WHERE series = ?1 AND first_seen = ?2");
            database->insert = std::make_unique<Statement>(
                db, "INSERT OR REPLACE INTO runs VALUES (?1, ?2, 0, ?3, ?4)");
        }
        const std::int64_t now = seconds(at);
        Transaction transaction(db);
        for (const HistoryReading& reading : readings) {
            if (!std::isfinite(reading.usedPercent))
                continue;
            const double used = kept(reading.usedPercent);
            const auto resetsAt = kept(reading.resetsAt);
            const std::int64_t series = seriesId(*database, reading.series);
            auto& last = database->lastRun->start().bind(1, series);
            std::optional<std::int64_t> runStart;
            if (last.step()) {
                const bool sameReset = last.isNull(2)
                                           ? !resetsAt
                                           : resetsAt && std::llabs(*resetsAt - last.integer(2)) <=
                                                             std::int64_t(kResetTolerance);
                if (last.real(1) == used && sameReset)
                    runStart = last.integer(0);
            }
            last.start();
            if (runStart)
                database->extend->start().bind(1, series).bind(2, *runStart).bind(3, now).run();
            else
                database->insert->start()
                    .bind(1, series)
                    .bind(2, now)
                    .bind(3, used)
                    .bind(4, resetsAt)
                    .run();
        }
        transaction.commit();
    } catch (const SqliteFailure& failure) {
        fail(failure);
    }
}

std::int64_t HistoryStore::seriesId(Database& database, const HistorySeries& series) {
    auto& find = database.findSeries->start()
                     .bind(1, series.source)
                     .bind(2, series.bucket)
                     .bind(3, std::int64_t(series.slot))
                     .bind(4, series.minutes);
    const std::optional<std::int64_t> found =
        find.step() ? std::optional(find.integer(0)) : std::nullopt;
    find.start();
    if (found)
        return *found;
    database.addSeries->start()
        .bind(1, series.source)
        .bind(2, series.bucket)
        .bind(3, std::int64_t(series.slot))
        .bind(4, series.minutes)
        .run();
    return sqlite().last_insert_rowid(database.get());
}

void HistoryStore::prune(TimePoint before) {
    const Call call(*this);
    Database* database = open();
    if (!database)
        return;
    sqlite3* db = database->get();
    try {
        Transaction transaction(db);
        Statement(db, "DELETE FROM runs WHERE first_seen + seen_for < ?1")
            .bind(1, seconds(before))
            .run();
        execute(db, "DELETE FROM series WHERE id NOT IN (SELECT series FROM runs)");
        transaction.commit();
        execute(db, "PRAGMA incremental_vacuum");
    } catch (const SqliteFailure& failure) {
        fail(failure);
    }
}

std::vector<HistoryEntry> HistoryStore::entries(const HistoryQuery& query) {
    const Call call(*this);
    Database* database = open();
    if (!database)
        return {};
    sqlite3* db = database->get();
    try {
        Statement select(db,
                         "SELECT source, bucket, slot, minutes, first_seen, seen_for, used, "
                         "resets_at FROM runs JOIN series ON series.id = runs.series "
                         "WHERE first_seen + seen_for >= ?1 AND (?2 IS NULL OR source = ?2 OR "
                         "substr(source, 1, length(?2) + 1) = ?2 || ':') "
                         "ORDER BY source, bucket, slot, ifnull(minutes, -1), first_seen");
        select.bind(1, seconds(query.since)).bind(2, query.source);
        std::vector<HistoryEntry> found;
        while (select.step()) {
            HistoryEntry entry;
            entry.series.source = select.text(0);
            entry.series.bucket = select.text(1);
            entry.series.slot = static_cast<int>(select.integer(2));
            if (!select.isNull(3))
                entry.series.minutes = select.integer(3);
            entry.from = moment(select.integer(4));
            entry.to = entry.from + std::chrono::seconds(select.integer(5));
            entry.usedPercent = select.real(6);
            if (!select.isNull(7))
                entry.resetsAt = double(select.integer(7));
            found.push_back(std::move(entry));
        }
        return found;
    } catch (const SqliteFailure& failure) {
        fail(failure);
    }
}

}  // namespace omrivi::platform
