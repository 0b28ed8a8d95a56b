#include "platform/preferences_file.hpp"

#include <string_view>

#include "platform/file_io.hpp"

namespace omrivi::platform {
namespace {

constexpr std::size_t kMaxBytes = 65536;

std::string_view trimmed(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

}  // namespace

std::optional<std::string> generalValue(const std::string& path, const std::string& key) {
    const auto contents = readRegularFile(path, kMaxBytes);
    if (!contents)
        return std::nullopt;
    std::string_view rest = *contents;
    bool inGeneral = false;
    while (!rest.empty()) {
        const auto end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = trimmed(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (line.starts_with('[')) {
            inGeneral = line == "[General]";
            continue;
        }
        const auto equals = line.find('=');
        if (inGeneral && equals != std::string_view::npos && trimmed(line.substr(0, equals)) == key)
            return std::string(trimmed(line.substr(equals + 1)));
    }
    return std::nullopt;
}

}  // namespace omrivi::platform
