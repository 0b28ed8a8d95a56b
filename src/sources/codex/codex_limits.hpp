#pragma once

// The result of the Codex `account/rateLimits/read` request.

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "records/records.hpp"

namespace omrivi {

struct Limits {
    std::optional<Bucket> rateLimits;
    std::optional<BucketMap> rateLimitsByLimitId;

    // The per-limit map when it has entries, else the single bucket under its limit id
    // ("codex" when it has none), else nothing.
    BucketMap buckets() const;

    // Strict decoding; throws DecodingError.
    static Limits decode(const nlohmann::json& result);
    static Limits decodeText(std::string_view jsonText);

    bool operator==(const Limits&) const = default;
};

}  // namespace omrivi
