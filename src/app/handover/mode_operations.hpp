#pragma once

// A library's modes, looked up by their option.

#include <string_view>
#include <utility>

#include "app/modes/modes.hpp"

namespace omrivi::app {

using NamedOperation = std::pair<std::string_view, ModeOperation>;

template <std::size_t Count>
ModeOperation findOperation(const NamedOperation (&operations)[Count], std::string_view option) {
    for (const auto& [name, operation] : operations) {
        if (name == option)
            return operation;
    }
    return nullptr;
}

}  // namespace omrivi::app
