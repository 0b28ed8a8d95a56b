#pragma once

// Unicode-aware text helpers shared by the decoders.

#include <string>
#include <string_view>

namespace omrivi {

// Lower-cases with the Unicode default case mapping, independent of the locale.
// Invalid UTF-8 sequences become U+FFFD.
std::string lowercased(std::string_view text);

// Valid UTF-8 (invalid sequences become U+FFFD) of at most `maxBytes` bytes, cut before a
// character and then followed by "…" when the text is longer.
std::string boundedUtf8(std::string_view text, std::size_t maxBytes);

bool contains(std::string_view text, std::string_view part);

}  // namespace omrivi
