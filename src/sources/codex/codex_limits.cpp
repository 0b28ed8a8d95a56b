#include "sources/codex/codex_limits.hpp"

#include "records/bounded_json.hpp"
#include "records/records_json.hpp"

namespace omrivi {

BucketMap Limits::buckets() const {
    if (rateLimitsByLimitId && !rateLimitsByLimitId->empty())
        return *rateLimitsByLimitId;
    if (rateLimits)
        return {{rateLimits->limitId.value_or("codex"), *rateLimits}};
    return {};
}

Limits Limits::decode(const nlohmann::json& result) {
    if (!result.is_object())
        throw DecodingError("the rate-limit result is not a JSON object");
    Limits limits;
    if (const auto* single = optionalMember(result, "rateLimits"))
        limits.rateLimits = decodeBucket(*single);
    if (const auto* byId = optionalMember(result, "rateLimitsByLimitId"))
        limits.rateLimitsByLimitId = decodeBucketMap(*byId);
    return limits;
}

Limits Limits::decodeText(std::string_view jsonText) {
    return decode(parseBoundedOrThrow(jsonText));
}

}  // namespace omrivi
