#include "records/records_json.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace omrivi {

using nlohmann::json;

namespace {

void requireObject(const json& value, const char* what) {
    if (!value.is_object())
        throw DecodingError(std::string(what) + " is not a JSON object");
}

// JSON has no infinity: a percentage out of every range is written as the nearest finite one.
double finiteNumber(double value) {
    if (std::isnan(value))
        return 0;
    return std::clamp(value, std::numeric_limits<double>::lowest(),
                      std::numeric_limits<double>::max());
}

std::optional<LimitWindow> optionalWindow(const json& object, const char* name) {
    const json* member = optionalMember(object, name);
    if (!member)
        return std::nullopt;
    return decodeLimitWindow(*member);
}

}  // namespace

const json* optionalMember(const json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<std::string> optionalString(const json& object, const char* name) {
    const json* member = optionalMember(object, name);
    if (!member)
        return std::nullopt;
    if (!member->is_string())
        throw DecodingError(std::string(name) + " is not a string");
    return member->get<std::string>();
}

std::optional<double> optionalNumber(const json& object, const char* name) {
    const json* member = optionalMember(object, name);
    if (!member)
        return std::nullopt;
    if (!member->is_number())
        throw DecodingError(std::string(name) + " is not a number");
    return member->get<double>();
}

std::optional<std::int64_t> optionalInteger(const json& object, const char* name) {
    const json* member = optionalMember(object, name);
    if (!member)
        return std::nullopt;
    if (member->is_number_unsigned()) {
        const auto value = member->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw DecodingError(std::string(name) + " is out of range");
        return static_cast<std::int64_t>(value);
    }
    if (member->is_number_integer())
        return member->get<std::int64_t>();
    if (member->is_number_float()) {
        // A float that holds a whole number (300.0) is an integer; 300.5 is not.
        const double value = member->get<double>();
        if (std::isfinite(value) && std::trunc(value) == value && value >= -9.2e18 &&
            value <= 9.2e18)
            return static_cast<std::int64_t>(value);
    }
    throw DecodingError(std::string(name) + " is not an integer");
}

LimitWindow decodeLimitWindow(const json& value) {
    requireObject(value, "window");
    const auto usedPercent = optionalNumber(value, "usedPercent");
    if (!usedPercent)
        throw DecodingError("usedPercent is missing");
    return LimitWindow{*usedPercent, optionalInteger(value, "windowDurationMins"),
                       optionalNumber(value, "resetsAt")};
}

Bucket decodeBucket(const json& value) {
    requireObject(value, "bucket");
    return Bucket{optionalString(value, "limitId"), optionalString(value, "limitName"),
                  optionalWindow(value, "primary"), optionalWindow(value, "secondary")};
}

BucketMap decodeBucketMap(const json& value) {
    requireObject(value, "bucket map");
    BucketMap buckets;
    for (const auto& [key, bucket] : value.items())
        buckets.emplace(key, decodeBucket(bucket));
    return buckets;
}

json encode(const LimitWindow& window) {
    json out = json::object();
    out["usedPercent"] = finiteNumber(window.usedPercent);
    if (window.windowDurationMins)
        out["windowDurationMins"] = *window.windowDurationMins;
    if (window.resetsAt)
        out["resetsAt"] = *window.resetsAt;
    return out;
}

json encode(const Bucket& bucket) {
    json out = json::object();
    if (bucket.limitId)
        out["limitId"] = *bucket.limitId;
    if (bucket.limitName)
        out["limitName"] = *bucket.limitName;
    if (bucket.primary)
        out["primary"] = encode(*bucket.primary);
    if (bucket.secondary)
        out["secondary"] = encode(*bucket.secondary);
    return out;
}

json encode(const BucketMap& buckets) {
    json out = json::object();
    for (const auto& [key, bucket] : buckets)
        out[key] = encode(bucket);
    return out;
}

}  // namespace omrivi
