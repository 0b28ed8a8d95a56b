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

// Stops before a character that would take the result beyond `maxBytes` and marks the cut
// with an ellipsis.
template <typename Map>
std::string mapCodepoints(std::string_view text, Map map,
                          std::size_t maxBytes = std::string::npos) {
    std::string out;
    out.reserve(std::min(text.size(), maxBytes));
    auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t codepoint = 0;
        utf8proc_ssize_t length = utf8proc_iterate(bytes, left, &codepoint);
        if (length <= 0) {  // invalid sequence: replace one byte and go on
            codepoint = 0xFFFD;
            length = 1;
        }
        const std::size_t before = out.size();
        appendCodepoint(out, map(codepoint));
        if (out.size() > maxBytes) {
            out.resize(before);
            out += "…";
            break;
        }
        bytes += length;
        left -= length;
    }
    return out;
}

}  // namespace

std::string lowercased(std::string_view text) {
    return mapCodepoints(text, [](utf8proc_int32_t c) { return utf8proc_tolower(c); });
}

std::string boundedUtf8(std::string_view text, std::size_t maxBytes) {
    return mapCodepoints(
        text, [](utf8proc_int32_t c) { return c; }, maxBytes);
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace omrivi
