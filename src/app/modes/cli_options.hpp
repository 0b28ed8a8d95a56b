#pragma once

// The options of the one-shot modes that take values (--status, --history).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace omrivi::app {

// The value after the first `option` among `arguments`, when it is given; `missing` is set
// when the option stands last, without one.
std::optional<std::string> optionValue(const std::vector<std::string>& arguments,
                                       std::string_view option, bool& missing);

// Whether `option` is one of `arguments`.
bool hasOption(const std::vector<std::string>& arguments, std::string_view option);

}  // namespace omrivi::app
