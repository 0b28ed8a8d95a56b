#include "records/text.hpp"

#include <utf8proc.h>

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

}  // namespace omrivi
