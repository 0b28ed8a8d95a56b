/*
 * Converts the remembered events to and from JSON and keeps them in a file. fromJson checks every
 * member strictly, and any missing or mistyped one throws NotWritten, which it turns into an empty
 * Remembered. readMemory caps the file's size before parsing. writeMemory creates the folder and
 * replaces the file with owner-only permissions.
 */
#include "model/quota_event_memory.hpp"

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "platform/file_io.hpp"
#include "platform/paths.hpp"
#include "records/bounded_json.hpp"

namespace omrivi::QuotaEvents {
namespace {

using nlohmann::json;

// Marks a document that is not in the written form; fromJson catches it, so it never leaves this
// file.
struct NotWritten : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A missing member throws with its name as the message.
const json& member(const json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end())
        throw NotWritten(name);
    return *found;
}

std::string text(const json& value) {
    if (!value.is_string())
        throw NotWritten("not a text");
    return value.get<std::string>();
}

// Repeated texts collapse, since the result is a set.
std::set<std::string> texts(const json& value) {
    if (!value.is_array())
        throw NotWritten("not a list");
    std::set<std::string> result;
    for (const auto& entry : value)
        result.insert(text(entry));
    return result;
}

// Null means an unknown moment; a non-number or non-finite value rejects the whole document.
std::optional<double> moment(const json& value) {
    if (value.is_null())
        return std::nullopt;
    if (!value.is_number() || !std::isfinite(value.get<double>()))
        throw NotWritten("not a moment");
    return value.get<double>();
}

// The list must be non-empty with each entry an integer from 1 to 100, checked as int64 before
// narrowing so a huge value cannot wrap into range; order is not checked.
std::vector<int> thresholds(const json& value) {
    if (!value.is_array() || value.empty())
        throw NotWritten("no thresholds");
    std::vector<int> result;
    for (const auto& entry : value) {
        if (!entry.is_number_integer() || entry.get<std::int64_t>() < 1 ||
            entry.get<std::int64_t>() > 100)
            throw NotWritten("not a threshold");
        result.push_back(entry.get<int>());
    }
    return result;
}

RememberedWindow window(const json& value) {
    if (!value.is_object())
        throw NotWritten("not a window");
    // A window missing any of the five members rejects the document.
    return RememberedWindow{text(member(value, "source")), text(member(value, "bucket")),
                            text(member(value, "window")), moment(member(value, "resetsAt")),
                            thresholds(member(value, "reached"))};
}

}  // namespace

std::string standardMemoryPath() {
    return platform::stateDirectory() + "/" + kMemoryFileName;
}

json toJson(const Remembered& remembered) {
    json windows = json::array();
    for (const auto& entry : remembered.windows)
        windows.push_back({{"source", entry.source},
                           {"bucket", entry.bucket},
                           {"window", entry.window},
                           {"resetsAt", entry.resetsAt ? json(*entry.resetsAt) : json(nullptr)},
                           {"reached", entry.reached}});
    return {{"version", kMemoryVersion},
            {"sources", remembered.sources},
            {"signIn", remembered.signIn},
            {"windows", std::move(windows)}};
}

Remembered fromJson(const json& document) {
    try {
        // Another version, or a document that is not an object, counts as nothing remembered; a
        // missing version throws and ends the same way.
        if (!document.is_object() || member(document, "version") != kMemoryVersion)
            return {};
        Remembered remembered;
        remembered.sources = texts(member(document, "sources"));
        remembered.signIn = texts(member(document, "signIn"));
        const json& windows = member(document, "windows");
        if (!windows.is_array())
            return {};
        // One bad window discards everything, not just that entry.
        for (const auto& entry : windows)
            remembered.windows.push_back(window(entry));
        return remembered;
    } catch (const NotWritten&) {
        return {};
    }
}

Remembered readMemory(const std::string& path) {
    // Reading one byte past the limit lets an oversized file be told apart: more than
    // kMaxMemoryBytes means nothing remembered.
    const auto bytes = platform::readRegularFile(path, kMaxMemoryBytes + 1);
    if (!bytes || bytes->size() > kMaxMemoryBytes)
        return {};
    return fromJson(parseBounded(*bytes));
}

void writeMemory(const std::string& path, const Remembered& remembered) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    try {
        const std::string bytes =
            toJson(remembered).dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
        // Mode 0600 keeps the memory readable by its owner only, unlike the snapshot's 0644.
        platform::replaceFile(path, bytes, 0600, platform::AtLink::replaceLink);
    } catch (const std::exception&) {
        // The events stay remembered in memory; the next change tries again.
    }
}

}  // namespace omrivi::QuotaEvents
