#include "records/text.hpp"

#include <utf8proc.h>

#include <algorithm>

namespace omrivi {
namespace {

void appendCodepoint(std::string& out, utf8proc_int32_t codepoint) {
    utf8proc_uint8_t bytes[4];
    const auto length = utf8proc_encode_char(codepoint, bytes);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

template <typename Map>
std::string mapCodepoints(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t codepoint = 0;
        utf8proc_ssize_t length = utf8proc_iterate(bytes, left, &codepoint);
        if (length <= 0) {  // invalid sequence: replace one byte and go on
            codepoint = 0xFFFD;
            length = 1;
        }
        appendCodepoint(out, map(codepoint));
        bytes += length;
        left -= length;
    }
    return out;
}

}  // namespace

std::string lowercased(std::string_view text) {
    return mapCodepoints(text, [](utf8proc_int32_t c) { return utf8proc_tolower(c); });
}

std::string lossyUtf8(std::string_view bytes) {
    return mapCodepoints(bytes, [](utf8proc_int32_t c) { return c; });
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
    constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    auto left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t codepoint = 0;
        const utf8proc_ssize_t length = utf8proc_iterate(bytes, left, &codepoint);
        if (length <= 0) {
            out += "\\x";
            out += kHex[*bytes >> 4];
            out += kHex[*bytes & 0xF];
            ++bytes;
            --left;
            continue;
        }
        if (codepoint < 0x20 || (codepoint >= 0x7F && codepoint <= 0x9F)) {
            out += "\\u00";
            out += kHex[codepoint >> 4];
            out += kHex[codepoint & 0xF];
        } else {
            out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        }
        bytes += length;
        left -= length;
    }
    return out;
}

}  // namespace omrivi
