// The monitor library: the headless monitor, the Claude probe and the self-check, none of
// which draws.

#include "app/handover/library_entry.hpp"
#include "app/handover/mode_operations.hpp"

namespace omrivi::app {

ModeOperation libraryOperation(std::string_view option) {
    static constexpr NamedOperation kOperations[] = {
        {"--self-test", runSelfTest},
        {"--probe-claude", runClaudeProbe},
        {"--headless", runHeadless},
    };
    return findOperation(kOperations, option);
}

}  // namespace omrivi::app
