#include "records/bounded_json.hpp"

#include "records/records.hpp"

namespace omrivi {

bool nestedWithin(std::string_view text, std::size_t maxNesting) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > maxNesting)
                    return false;
                break;
            case ']':
            case '}':
                if (depth > 0)
                    --depth;
                break;
            default:
                break;
        }
    }
    return true;
}

nlohmann::json parseBoundedOrThrow(std::string_view text) {
    nlohmann::json value = parseBounded(text);
    if (value.is_discarded())
        throw DecodingError("the text is not JSON or is nested too deeply");
    return value;
}

}  // namespace omrivi
