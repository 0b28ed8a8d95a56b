#pragma once

// Unicode-aware text helpers shared by the decoders.

#include <string>
#include <string_view>

namespace omrivi {

// Lower-cases with the Unicode default case mapping, independent of the locale.
// Invalid UTF-8 sequences become U+FFFD.
std::string lowercased(std::string_view text);

// Decodes bytes as UTF-8, replacing invalid sequences with U+FFFD.
std::string lossyUtf8(std::string_view bytes);

bool contains(std::string_view text, std::string_view part);

}  // namespace omrivi
