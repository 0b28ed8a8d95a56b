/*
 * Reads the monitor's JSON snapshot for the status mode and says what it found. readSnapshot sets
 * the language from the stored preference, checks that the file exists, reads it under a size cap
 * and parses it. judge then sorts the result into corrupt, unknownVersion or running. Only a
 * running reading has its writer checked with platform::isRunning, and a writer that has gone
 * turns it into stopped.
 */
#include "app/modes/status_snapshot.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#include "platform/file_io.hpp"
#include "platform/preferences_file.hpp"
#include "records/bounded_json.hpp"

namespace omrivi::app {
namespace {

using nlohmann::json;

// The format's version (the monitor writes it); any other is refused.
constexpr std::int64_t kSnapshotVersion = 1;
// A snapshot is a few kilobytes; anything near this is not one.
constexpr std::size_t kMaxSnapshotBytes = 1 << 20;

// Any lstat failure other than ENOENT, such as a permission error, counts as present, so the path
// goes on to the read instead of reading as stopped. lstat does not follow links, so a dangling
// link is present too.
bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

AppLanguage storedLanguage(const std::string& preferencesPath) {
    const auto raw = platform::generalValue(preferencesPath, "language");
    // A missing or unrecognised preference falls back to Hungarian.
    return Language::fromRawValue(raw.value_or("")).value_or(AppLanguage::hungarian);
}

bool isUnsigned(const json& object, const char* member, std::uint64_t limit) {
    const auto found = object.find(member);
    return found != object.end() && found->is_number_unsigned() &&
           found->get<std::uint64_t>() <= limit;
}

// The writer named in the snapshot; none when it names none.
std::optional<platform::ProcessIdentity> writerOf(const json& snapshot) {
    const auto writer = snapshot.find("writer");
    if (writer == snapshot.end() || !writer->is_object() ||
        !isUnsigned(*writer, "pid", INT32_MAX) || !isUnsigned(*writer, "startTime", UINT64_MAX))
        return std::nullopt;
    // Only non-negative integers pass isUnsigned, and the INT32_MAX bound on pid keeps this cast
    // to pid_t from changing the value.
    return platform::ProcessIdentity{static_cast<pid_t>((*writer)["pid"].get<std::uint64_t>()),
                                     (*writer)["startTime"].get<std::uint64_t>()};
}

bool hasMember(const json& object, const char* member, json::value_t type) {
    const auto found = object.find(member);
    return found != object.end() && found->type() == type;
}

// What a parsed file is, before its writer is asked after.
SnapshotReading::Kind judge(const json& snapshot) {
    if (!snapshot.is_object())
        return SnapshotReading::Kind::corrupt;
    const auto version = snapshot.find("version");
    if (version == snapshot.end() || !version->is_number_integer())
        return SnapshotReading::Kind::corrupt;
    // The version is checked before the other members, so a file of another version reads as
    // unknownVersion whatever its shape.
    if (version->get<std::int64_t>() != kSnapshotVersion)
        return SnapshotReading::Kind::unknownVersion;
    if (!hasMember(snapshot, "sources", json::value_t::array) ||
        !hasMember(snapshot, "shown", json::value_t::string) || !writerOf(snapshot))
        return SnapshotReading::Kind::corrupt;
    return SnapshotReading::Kind::running;
}

}  // namespace

SnapshotReading readSnapshot(const std::string& path, const std::string& preferencesPath) {
    SnapshotReading reading;
    reading.language = storedLanguage(preferencesPath);
    if (!exists(path))
        return reading;
    // Asking for one byte more than the limit lets a file over the limit be told apart from one
    // exactly at it.
    const auto bytes = platform::readRegularFile(path, kMaxSnapshotBytes + 1);
    if (!bytes || bytes->size() > kMaxSnapshotBytes) {
        reading.kind = SnapshotReading::Kind::unreadable;
        return reading;
    }
    json snapshot = parseBounded(*bytes);
    reading.kind = snapshot.is_discarded() ? SnapshotReading::Kind::corrupt : judge(snapshot);
    if (reading.kind != SnapshotReading::Kind::running)
        return reading;
    // judge has already accepted writerOf for this snapshot, so the dereference below never meets
    // an empty optional.
    reading.writer = writerOf(snapshot);
    if (!platform::isRunning(*reading.writer)) {
        reading.kind = SnapshotReading::Kind::stopped;
        // A stopped reading keeps only the language, with no writer and no snapshot.
        reading.writer.reset();
        return reading;
    }
    // The snapshot's language replaces the stored one only when it is a string that Language
    // recognises.
    if (const auto language = snapshot.find("language");
        language != snapshot.end() && language->is_string())
        reading.language =
            Language::fromRawValue(language->get<std::string>()).value_or(reading.language);
    reading.snapshot = std::move(snapshot);
    return reading;
}

}  // namespace omrivi::app
