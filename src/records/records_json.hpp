#pragma once

// The JSON form of LimitWindow and Bucket: strict reading, writing without nulls.

#include <nlohmann/json.hpp>

#include "records/records.hpp"

namespace omrivi {

// Each decoder throws DecodingError when the value does not have the expected shape.
LimitWindow decodeLimitWindow(const nlohmann::json& value);
Bucket decodeBucket(const nlohmann::json& value);
BucketMap decodeBucketMap(const nlohmann::json& value);

nlohmann::json encode(const LimitWindow& window);
nlohmann::json encode(const Bucket& bucket);
nlohmann::json encode(const BucketMap& buckets);

// Helpers for decoders of optional members: missing and null both read as absent.
const nlohmann::json* optionalMember(const nlohmann::json& object, const char* name);
std::optional<std::string> optionalString(const nlohmann::json& object, const char* name);
std::optional<double> optionalNumber(const nlohmann::json& object, const char* name);
std::optional<std::int64_t> optionalInteger(const nlohmann::json& object, const char* name);

// The lenient reading of a member that is a nicety: its text when it is a string, otherwise
// (missing, null, any other type) nothing. For plain and order-keeping JSON values alike.
template <typename Json>
std::optional<std::string> stringOrNothing(const Json& object, const char* name) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->template get<std::string>();
}

}  // namespace omrivi
