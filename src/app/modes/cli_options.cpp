#include "app/modes/cli_options.hpp"

#include <algorithm>

namespace omrivi::app {

std::optional<std::string> optionValue(const std::vector<std::string>& arguments,
                                       std::string_view option, bool& missing) {
    const auto found = std::find(arguments.begin(), arguments.end(), option);
    if (found == arguments.end())
        return std::nullopt;
    if (std::next(found) == arguments.end()) {
        missing = true;
        return std::nullopt;
    }
    return *std::next(found);
}

bool hasOption(const std::vector<std::string>& arguments, std::string_view option) {
    return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
}

}  // namespace omrivi::app
