#pragma once

// Unicode-aware text helpers shared by the decoders.

#include <string>
#include <string_view>
#include <vector>

namespace omrivi {

// Lower-cases with the Unicode default case mapping, independent of the locale.
// Invalid UTF-8 sequences become U+FFFD.
std::string lowercased(std::string_view text);

// Valid UTF-8 (invalid sequences become U+FFFD) of at most `maxBytes` bytes, cut before a
// character and then followed by "…" when the text is longer.
std::string boundedUtf8(std::string_view text, std::size_t maxBytes);

bool contains(std::string_view text, std::string_view part);

// The words of a text split at spaces; runs of spaces give no empty words.
std::vector<std::string_view> words(std::string_view text);

// Appends `part` to `out`, with one space between when `out` is not empty.
void appendJoined(std::string& out, std::string_view part);

// The text with every control character (C0, DEL, C1) written as \u00XX and every byte that
// is not UTF-8 as \xXX, so that printing it cannot steer a terminal. Everything else stays.
std::string escapedControls(std::string_view text);

}  // namespace omrivi
