// The diagnostics snapshot: status.json in the application-support directory, rewritten whole
// after every result and after the user actions that change what is shown or how the program
// starts. Nothing reads it back; failures to write it are silent.

#include <date/date.h>

#include <filesystem>

#include "model/usage_model.hpp"
#include "platform/file_io.hpp"

namespace omrivi {
namespace {

using nlohmann::json;

// UTC, seconds truncated: 2026-03-01 14:05:09 +0000.
json moment(const std::optional<TimePoint>& time) {
    if (!time)
        return nullptr;
    return date::format("%Y-%m-%d %H:%M:%S +0000", date::floor<std::chrono::seconds>(*time));
}

json text(const std::optional<std::string>& value) {
    if (!value)
        return nullptr;
    return *value;
}

json percentage(const std::optional<Bucket>& bucket, std::optional<int> (Bucket::*value)() const) {
    if (!bucket)
        return nullptr;
    const auto number = ((*bucket).*value)();
    if (!number)
        return nullptr;
    return *number;
}

// Always Hungarian, as on the command line: the kind, then the detail when there is one.
json label(const std::optional<AccountInfo>& account) {
    if (!account)
        return nullptr;
    return account->label();
}

}  // namespace

json UsageModel::diagnostics() const {
    json perSource = json::object();
    for (const auto& key : sources()) {
        const SourceState current = state(key);
        json entry = json::object();
        entry["used"] = percentage(bucket(key), &Bucket::used);
        entry["updatedAt"] = moment(current.lastUpdate);
        entry["error"] = text(current.failure);
        perSource[key] = std::move(entry);
    }
    const std::string shown = stateKey();
    const SourceState current = state(shown);
    json snapshot = json::object();  // members come out sorted by name
    snapshot["remaining"] = percentage(bucket(shown), &Bucket::remaining);
    snapshot["bucket"] = shown;
    snapshot["updatedAt"] = moment(current.lastUpdate);
    snapshot["error"] = text(current.failure);
    snapshot["loginEnabled"] = loginEnabled;
    snapshot["loginStatus"] = static_cast<int>(loginItem_.status());
    snapshot["bundlePath"] = bundlePath_;
    snapshot["mode"] = mode;
    snapshot["account"] = label(account(shown));
    snapshot["sources"] = std::move(perSource);
    return snapshot;
}

std::string UsageModel::diagnosticsPath() const {
    return diagnosticsDirectory_ + "/status.json";
}

void UsageModel::writeDiagnostics() const {
    // Another monitor of this user writes it meanwhile.
    if (quiet_)
        return;
    std::error_code ignored;
    std::filesystem::create_directories(diagnosticsDirectory_, ignored);
    try {
        // Bytes that are not UTF-8 (a platform message, say) are replaced rather than losing
        // the whole snapshot.
        const std::string bytes =
            diagnostics().dump(2, ' ', false, json::error_handler_t::replace) + "\n";
        // A link put in the snapshot's place must not redirect the write to another file.
        platform::replaceFile(diagnosticsPath(), bytes, 0644, platform::AtLink::replaceLink);
        platform::removeTemporaries(diagnosticsPath(), platform::kAbandonedAfter);
    } catch (const std::exception&) {
        // The previous snapshot, or none, stays; the model goes on unchanged.
    }
}

}  // namespace omrivi
