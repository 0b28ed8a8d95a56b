// The monitor library: the headless monitor and the Claude probe.

#include "app/library_entry.hpp"
#include "app/mode_operations.hpp"

namespace omrivi::app {

ModeOperation libraryOperation(std::string_view option) {
    static constexpr NamedOperation kOperations[] = {
        {"--probe-claude", runClaudeProbe},
        {"--headless", runHeadless},
    };
    return findOperation(kOperations, option);
}

}  // namespace omrivi::app
