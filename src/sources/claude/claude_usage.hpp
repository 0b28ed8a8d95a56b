#pragma once

// The answer of the Claude usage endpoint and how it becomes a bucket.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/records.hpp"

namespace omrivi {

struct ClaudeUsage {
    struct Window {
        std::optional<double> utilization;     // percent used, as reported
        std::optional<std::string> resets_at;  // ISO 8601

        // None when the percentage is missing, negative or not finite. A reset time that
        // does not parse costs only the reset time.
        std::optional<LimitWindow> limit(std::int64_t minutes) const;

        bool operator==(const Window&) const = default;
    };

    std::optional<Window> five_hour;
    std::optional<Window> seven_day;

    // Strict: the top level must be an object, and members of the wrong type fail. Throws
    // DecodingError (or nlohmann's parse error for bytes that are no JSON).
    static ClaudeUsage decode(std::string_view bytes);

    // The "claude" bucket with the five-hour and the seven-day window. Throws the
    // no-percentage UsageError when neither window is usable.
    Bucket bucket() const;

    bool operator==(const ClaudeUsage&) const = default;
};

}  // namespace omrivi
