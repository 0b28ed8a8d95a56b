#include "sources/claude/claude_usage.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "records/bounded_json.hpp"
#include "records/records_json.hpp"
#include "sources/internet_time.hpp"

namespace omrivi {
namespace {

using nlohmann::json;

constexpr const char* kNoPercentage =
    "A Claude nem adott vissza százalékos keretet ehhez a fiókhoz.";

std::optional<ClaudeUsage::Window> decodeWindow(const json& object, const char* name) {
    const json* member = optionalMember(object, name);
    if (!member)
        return std::nullopt;
    if (!member->is_object())
        throw DecodingError(std::string(name) + " is not an object");
    return ClaudeUsage::Window{optionalNumber(*member, "utilization"),
                               optionalString(*member, "resets_at")};
}

}  // namespace

std::optional<LimitWindow> ClaudeUsage::Window::limit(std::int64_t minutes) const {
    if (!utilization || !std::isfinite(*utilization) || *utilization < 0)
        return std::nullopt;
    std::optional<double> resetsAt;
    if (resets_at)
        resetsAt = parseInternetDateTime(*resets_at, FractionalSeconds::accepted);
    return LimitWindow{*utilization, minutes, resetsAt};
}

ClaudeUsage ClaudeUsage::decode(std::string_view bytes) {
    const json document = parseBoundedOrThrow(bytes);
    if (!document.is_object())
        throw DecodingError("the usage answer is not an object");
    return ClaudeUsage{decodeWindow(document, "five_hour"), decodeWindow(document, "seven_day")};
}

Bucket ClaudeUsage::bucket() const {
    Bucket result;
    result.limitId = "claude";
    result.limitName = "Claude";
    if (five_hour)
        result.primary = five_hour->limit(300);
    if (seven_day)
        result.secondary = seven_day->limit(10080);
    if (result.windows().empty())
        throw UsageError(kNoPercentage);
    return result;
}

}  // namespace omrivi
