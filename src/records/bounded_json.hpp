#pragma once

// Parsing JSON that comes from outside the program. Every such text passes through here, so
// that a document nested deeper than any real one (a line of a hundred thousand "[") is refused
// before a single value is built: building, copying and destroying a value recurse once per
// level, and each level costs far more memory than its one byte of text.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace omrivi {

// Far deeper than any reply of the tools and endpoints read (they nest up to about eight).
inline constexpr std::size_t kMaxJsonNesting = 64;

// Whether no array or object in `text` is nested more than `maxNesting` deep. Brackets inside
// strings do not count. Reads the text once and allocates nothing; says nothing about whether
// the text is valid JSON.
bool nestedWithin(std::string_view text, std::size_t maxNesting = kMaxJsonNesting);

// The parsed value, or the discarded value when the text is not strict JSON or is nested
// deeper than kMaxJsonNesting.
template <typename Json = nlohmann::json>
Json parseBounded(std::string_view text) {
    if (!nestedWithin(text))
        return Json(Json::value_t::discarded);
    return Json::parse(text, nullptr, false);
}

// The parsed value; throws DecodingError when parseBounded would give the discarded value.
nlohmann::json parseBoundedOrThrow(std::string_view text);

}  // namespace omrivi
