/*
 * Turns a UsageModel into the JSON snapshot the panel reads and writes it to disk. make builds one
 * entry per key of model.sources() through sourceEntry, which gathers bucket, window and account
 * details from the model. Moments become fractional seconds, and an empty optional becomes JSON
 * null, so every entry keeps the same keys. write serialises the result compactly and replaces the
 * file, and it swallows any failure.
 */
#include "model/panel_snapshot.hpp"

#include <filesystem>

#include "l10n/l10n.hpp"
#include "platform/file_io.hpp"
#include "records/robot_mood.hpp"

namespace omrivi::PanelSnapshot {
namespace {

using nlohmann::json;

// Counts fractional seconds from the clock's epoch as a double, so sub-second precision survives:
// 1.5 s after the epoch gives 1.5.
double secondsSince1970(TimePoint moment) {
    return std::chrono::duration<double>(moment.time_since_epoch()).count();
}

// An empty optional becomes JSON null and a present one becomes its value, so a key is written
// either way.
template <typename T>
json orNull(const std::optional<T>& value) {
    if (!value)
        return nullptr;
    return *value;
}

// The title is translated into `language`; resetsAt and minutes are null when the window does not
// know them.
json windowEntry(const LimitWindow& window, AppLanguage language) {
    return {{"title", L10n::text(window.title(), language)},
            {"used", window.used()},
            {"resetsAt", orNull(window.resetsAt)},
            {"minutes", orNull(window.windowDurationMins)}};
}

// name is null when the bucket has no limitName, and used is null when bucket.used() is empty.
json bucketEntry(const std::string& key, const Bucket& bucket, AppLanguage language) {
    json windows = json::array();
    for (const auto& window : bucket.windows())
        windows.push_back(windowEntry(window, language));
    json name = nullptr;
    if (bucket.limitName)
        name = L10n::text(*bucket.limitName, language);
    return {{"key", key}, {"name", name}, {"used", orNull(bucket.used())}, {"windows", windows}};
}

// Every bucket a source can show: the provider's buckets for Codex and Gemini, the account's
// one for a Claude account.
json bucketList(const UsageModel& model, const std::string& key) {
    json list = json::array();
    // A Claude account key yields at most one bucket, keyed by the account id, or an empty list
    // when claudeBuckets holds none; the provider path is never reached for it.
    if (const auto account = model.claudeAccount(key)) {
        if (const auto found = model.claudeBuckets.find(account->id());
            found != model.claudeBuckets.end())
            list.push_back(bucketEntry(account->id(), found->second, model.language));
        return list;
    }
    // buckets.at throws when bucketKeys names a key missing from buckets, so the two must agree.
    for (const auto& bucketKey : model.bucketKeys(UsageModel::providerOf(key)))
        list.push_back(bucketEntry(bucketKey, model.buckets.at(bucketKey), model.language));
    return list;
}

json chosenBucket(const UsageModel& model, const std::string& key) {
    // The account's id only when claudeBuckets holds it, else null; other keys fall back to the
    // provider's choice, or null.
    if (const auto account = model.claudeAccount(key))
        return model.claudeBuckets.contains(account->id()) ? json(account->id()) : json(nullptr);
    return orNull(model.choice(UsageModel::providerOf(key)));
}

json accountLabel(const std::optional<AccountInfo>& account, AppLanguage language) {
    if (!account)
        return nullptr;
    return accountText(*account, language);
}

// When the data of a source that is fresh now stops being fresh without anything else
// happening; none when it is not fresh now.
json staleAfter(const UsageModel& model, const std::string& key, const SourceState& state) {
    // A source that was never updated, or whose last refresh failed, has no deadline.
    if (!state.lastUpdate || state.failure)
        return nullptr;
    // Deadline = last update + refresh minutes + kStaleGrace; an update at 1000 s with 5 minutes
    // gives 1300 s plus the grace.
    const auto limit = std::chrono::minutes(model.minutes(key)) + UsageModel::kStaleGrace;
    return secondsSince1970(*state.lastUpdate) + std::chrono::duration<double>(limit).count();
}

json sourceEntry(const UsageModel& model, const std::string& key) {
    const SourceState state = model.state(key);
    const auto bucket = model.bucket(key);
    const bool stale = model.isStale(key);
    const std::string provider = UsageModel::providerOf(key);
    json failure = nullptr;
    if (state.failure)
        failure = L10n::text(*state.failure, model.language);
    json lastUpdate = nullptr;
    if (state.lastUpdate)
        lastUpdate = secondsSince1970(*state.lastUpdate);
    // Without a bucket, remaining and used are null and windows stays an empty array; mood still
    // resolves from the null remaining and the stale flag.
    const std::optional<int> remaining = bucket ? bucket->remaining() : std::nullopt;
    json windows = json::array();
    if (bucket)
        for (const auto& window : bucket->windows())
            windows.push_back(windowEntry(window, model.language));
    return {{"key", key},
            {"provider", provider},
            {"title", title(provider)},
            {"account", accountLabel(model.account(key), model.language)},
            {"bucket", chosenBucket(model, key)},
            {"used", bucket ? orNull(bucket->used()) : json(nullptr)},
            {"remaining", orNull(remaining)},
            {"mood", Mood::rawValue(Mood::resolve(remaining, stale))},
            {"windows", std::move(windows)},
            {"buckets", bucketList(model, key)},
            {"stale", stale},
            {"staleAfter", staleAfter(model, key, state)},
            {"loading", state.loading},
            {"lastUpdate", std::move(lastUpdate)},
            {"failure", std::move(failure)},
            {"recoveryCommand", orNull(state.recoveryCommand)}};
}

}  // namespace

// Any provider other than "claude" or "gemini", unknown ones included, is titled "GPT".
std::string title(std::string_view provider) {
    if (provider == "claude")
        return "Claude";
    if (provider == "gemini")
        return "Gemini";
    return "GPT";
}

std::string accountText(const AccountInfo& account, AppLanguage language) {
    std::string label = L10n::text(account.kind(), language);
    // The " · " separator appears only with a non-empty detail, so an account without one shows
    // the translated kind alone.
    if (const std::string detail = account.detail(); !detail.empty())
        label += " · " + detail;
    return label;
}

json make(const UsageModel& model, TimePoint now, const platform::ProcessIdentity& writer) {
    json sources = json::array();
    // Entries follow the order of model.sources().
    for (const auto& key : model.sources())
        sources.push_back(sourceEntry(model, key));
    return {{"version", kVersion},
            {"writer", {{"pid", writer.pid}, {"startTime", writer.startTime}}},
            {"writtenAt", secondsSince1970(now)},
            {"language", Language::rawValue(model.language)},
            {"shown", model.stateKey()},
            {"sources", std::move(sources)},
            {"historyError", orNull(model.historyFailure)},
            {"notifications", orNull(model.notificationProblem())}};
}

void write(const std::string& path, const json& snapshot) {
    std::error_code ignored;
    // A failure here is ignored; replaceFile would then throw and the catch below keeps the old
    // file.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    try {
        // dump(-1) writes one line without indentation, and the replace handler turns invalid
        // UTF-8 into U+FFFD instead of throwing.
        const std::string bytes = snapshot.dump(-1, ' ', false, json::error_handler_t::replace);
        platform::replaceFile(path, bytes + "\n", 0644, platform::AtLink::replaceLink);
        // Reached only when the replace succeeded.
        platform::removeTemporaries(path, platform::kAbandonedAfter);
    } catch (const std::exception&) {
        // The previous snapshot, or none, stays; the monitor goes on unchanged.
    }
}

}  // namespace omrivi::PanelSnapshot
