#pragma once

// The usage report that the Antigravity tool `agy` prints as JSON, and its buckets.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.hpp"

namespace omrivi {

struct GeminiUsage {
    // One quota window of a group, as the tool reports it.
    struct Item {
        std::optional<std::string> id;
        std::optional<std::string> window;
        std::optional<double> remaining_fraction;  // share still available; 1 means nothing used
        std::optional<std::string> reset_time;     // an ISO 8601 instant

        // The window of this item; none without a finite remaining fraction.
        std::optional<LimitWindow> limit() const;

        bool operator==(const Item&) const = default;
    };

    struct Group {
        std::optional<std::string> name;
        std::optional<std::vector<Item>> buckets;

        bool operator==(const Group&) const = default;
    };

    struct Payload {
        std::optional<std::vector<Group>> groups;

        bool operator==(const Payload&) const = default;
    };

    struct Command {
        std::optional<std::string> name;
        std::optional<Payload> data;

        bool operator==(const Command&) const = default;
    };

    std::optional<std::string> status;
    std::optional<Command> command;

    // Hungarian display names of the known groups, by exact group name.
    inline static const std::map<std::string, std::string> names = {
        {"Gemini Models", "Gemini-modellek"},
        {"Claude and GPT models", "Claude- és GPT-modellek"},
    };

    // One bucket per group with a usable window: "gemini" for the main group, else
    // "gemini:" and the slug of the group name. Throws UsageError when there is none.
    BucketMap buckets() const;

    // The group name lower-cased, each character that is neither a letter nor a number
    // replaced by one "-".
    static std::string slug(std::string_view name);

    // Strict decoding: missing and null members are absent, a member of another JSON type
    // fails the whole report. Throws DecodingError.
    static GeminiUsage decode(const nlohmann::json& report);
    static GeminiUsage decodeText(std::string_view jsonText);

    bool operator==(const GeminiUsage&) const = default;
};

}  // namespace omrivi
