#include "sources/gemini/gemini_usage.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "records/bounded_json.hpp"
#include "records/records_json.hpp"
#include "records/text.hpp"
#include "sources/internet_time.hpp"

namespace omrivi {
namespace {

using nlohmann::json;

constexpr const char* kNoPercentage = "Ehhez a fiókhoz nem érkezett százalékos Gemini-keret.";

std::optional<std::int64_t> windowDuration(const std::optional<std::string>& window) {
    if (window == "5h")
        return 300;
    if (window == "daily")
        return 1440;
    if (window == "weekly")
        return 10080;
    return std::nullopt;
}

bool isLetterOrNumber(utf8proc_int32_t codepoint) {
    switch (utf8proc_category(codepoint)) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_NL:
        case UTF8PROC_CATEGORY_NO:
            return true;
        default:
            return false;
    }
}

const json* optionalArray(const json& object, const char* name) {
    const json* member = optionalMember(object, name);
    if (member && !member->is_array())
        throw DecodingError(std::string(name) + " is not a list");
    return member;
}

void requireObject(const json& value, const char* what) {
    if (!value.is_object())
        throw DecodingError(std::string(what) + " is not a JSON object");
}

template <typename Record>
std::optional<std::vector<Record>> optionalList(const json& object, const char* name,
                                                Record (*decodeOne)(const json&)) {
    const json* list = optionalArray(object, name);
    if (!list)
        return std::nullopt;
    std::vector<Record> records;
    records.reserve(list->size());
    for (const auto& element : *list)
        records.push_back(decodeOne(element));
    return records;
}

GeminiUsage::Item decodeItem(const json& value) {
    requireObject(value, "quota item");
    return {optionalString(value, "id"), optionalString(value, "window"),
            optionalNumber(value, "remaining_fraction"), optionalString(value, "reset_time")};
}

GeminiUsage::Group decodeGroup(const json& value) {
    requireObject(value, "quota group");
    return {optionalString(value, "name"), optionalList(value, "buckets", decodeItem)};
}

std::optional<GeminiUsage::Command> decodeCommand(const json& report) {
    const json* command = optionalMember(report, "command");
    if (!command)
        return std::nullopt;
    requireObject(*command, "command");
    GeminiUsage::Command result{optionalString(*command, "name"), std::nullopt};
    if (const json* data = optionalMember(*command, "data")) {
        requireObject(*data, "data");
        result.data = GeminiUsage::Payload{optionalList(*data, "groups", decodeGroup)};
    }
    return result;
}

bool marksMainGroup(const GeminiUsage::Item& item) {
    return item.id == "gemini-5h" || item.id == "gemini-weekly";
}

std::string displayName(const std::string& groupName) {
    auto known = GeminiUsage::names.find(groupName);
    return known != GeminiUsage::names.end() ? known->second : groupName;
}

}  // namespace

std::optional<LimitWindow> GeminiUsage::Item::limit() const {
    if (!remaining_fraction || !std::isfinite(*remaining_fraction))
        return std::nullopt;
    LimitWindow result;
    result.usedPercent = (1 - *remaining_fraction) * 100;
    result.windowDurationMins = windowDuration(window);
    // Windows that have not been used yet come with the epoch as their reset time.
    if (reset_time) {
        const auto instant = parseInternetDateTime(*reset_time, FractionalSeconds::refused);
        if (instant && *instant > 0)
            result.resetsAt = instant;
    }
    return result;
}

BucketMap GeminiUsage::buckets() const {
    BucketMap result;
    const std::vector<Group> none;
    const auto& groups =
        command && command->data && command->data->groups ? *command->data->groups : none;
    for (const auto& group : groups) {
        const std::vector<Item> noItems;
        const auto& items = group.buckets ? *group.buckets : noItems;
        std::vector<LimitWindow> windows;
        for (const auto& item : items)
            if (auto window = item.limit())
                windows.push_back(*window);
        if (windows.empty())
            continue;
        std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
            constexpr auto last = std::numeric_limits<std::int64_t>::max();
            return a.windowDurationMins.value_or(last) < b.windowDurationMins.value_or(last);
        });

        const std::string name = group.name.value_or("Gemini");
        const std::string key = std::any_of(items.begin(), items.end(), marksMainGroup)
                                    ? "gemini"
                                    : "gemini:" + slug(name);
        Bucket bucket{key, displayName(name), windows[0], std::nullopt};
        if (windows.size() > 1)
            bucket.secondary = windows[1];
        result.insert_or_assign(key, bucket);
    }
    if (result.empty())
        throw UsageError(kNoPercentage);
    return result;
}

std::string GeminiUsage::slug(std::string_view name) {
    // A character is what a reader sees as one: a base with its combining marks is judged by
    // its base and kept or replaced as a whole.
    const std::string lower = lowercased(name);  // valid UTF-8 from here on
    std::string result;
    auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(lower.data());
    auto left = static_cast<utf8proc_ssize_t>(lower.size());
    utf8proc_int32_t previous = -1, state = 0;
    bool keep = false;
    while (left > 0) {
        utf8proc_int32_t codepoint = 0;
        const utf8proc_ssize_t length = utf8proc_iterate(bytes, left, &codepoint);
        if (length <= 0)
            break;
        if (previous < 0 || utf8proc_grapheme_break_stateful(previous, codepoint, &state)) {
            keep = isLetterOrNumber(codepoint);
            if (!keep)
                result += '-';
        }
        if (keep)
            result.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        previous = codepoint;
        bytes += length;
        left -= length;
    }
    return result;
}

GeminiUsage GeminiUsage::decode(const json& report) {
    requireObject(report, "usage report");
    return GeminiUsage{optionalString(report, "status"), decodeCommand(report)};
}

GeminiUsage GeminiUsage::decodeText(std::string_view jsonText) {
    return decode(parseBoundedOrThrow(jsonText));
}

}  // namespace omrivi
