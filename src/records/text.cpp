#include "records/text.hpp"

#include <utf8proc.h>

#include <algorithm>

namespace omrivi {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendCodepoint(std::string& out, utf8proc_int32_t codepoint) {
    utf8proc_uint8_t bytes[4];
    const auto length = utf8proc_encode_char(codepoint, bytes);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

// Calls `visit(codepoint, bytes)` for each character of `text` in turn; a byte that does not
// start a valid UTF-8 sequence comes alone, with the codepoint -1.
template <typename Visit>
void forEachCodepoint(std::string_view text, Visit visit) {
    auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    std::size_t at = 0;
    while (at < text.size()) {
        utf8proc_int32_t codepoint = 0;
        utf8proc_ssize_t length = utf8proc_iterate(
            bytes + at, static_cast<utf8proc_ssize_t>(text.size() - at), &codepoint);
        if (length <= 0) {
            codepoint = -1;
            length = 1;
        }
        visit(codepoint, text.substr(at, static_cast<std::size_t>(length)));
        at += static_cast<std::size_t>(length);
    }
}

// Invalid sequences are replaced one byte at a time.
template <typename Map>
std::string mapCodepoints(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    forEachCodepoint(text, [&out, &map](utf8proc_int32_t codepoint, std::string_view) {
        appendCodepoint(out, map(codepoint < 0 ? 0xFFFD : codepoint));
    });
    return out;
}

}  // namespace

std::string lowercased(std::string_view text) {
    return mapCodepoints(text, [](utf8proc_int32_t c) { return utf8proc_tolower(c); });
}

std::string boundedUtf8(std::string_view text, std::size_t maxBytes) {
    std::string out;
    bool cut = false;
    forEachCodepoint(text, [&](utf8proc_int32_t codepoint, std::string_view) {
        if (cut)
            return;
        const std::size_t before = out.size();
        appendCodepoint(out, codepoint < 0 ? 0xFFFD : codepoint);
        if (out.size() > maxBytes) {
            out.resize(before);
            out += "…";
            cut = true;
        }
    });
    return out;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start)
            result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

void appendJoined(std::string& out, std::string_view part) {
    if (!out.empty())
        out += ' ';
    out += part;
}

std::string escapedControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    forEachCodepoint(text, [&out](utf8proc_int32_t codepoint, std::string_view bytes) {
        const auto escape = [&out](const char* prefix, unsigned value) {
            out += prefix;
            out += kHex[(value >> 4) & 0xF];
            out += kHex[value & 0xF];
        };
        if (codepoint < 0)
            escape("\\x", static_cast<unsigned char>(bytes[0]));
        else if (codepoint < 0x20 || (codepoint >= 0x7F && codepoint <= 0x9F))
            escape("\\u00", static_cast<unsigned>(codepoint));
        else
            out += bytes;
    });
    return out;
}

}  // namespace omrivi
