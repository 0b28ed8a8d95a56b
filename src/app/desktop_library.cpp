// The desktop library: the tray application, the previews and the self-check.

#include "app/library_entry.hpp"
#include "app/mode_operations.hpp"

namespace omrivi::app {

ModeOperation libraryOperation(std::string_view option) {
    static constexpr NamedOperation kOperations[] = {
        {"", runApplication},
        {"--self-test", runSelfTest},
        {"--panel-preview", runPanelPreview},
        {"--icon-preview", runIconPreview},
        {"--history-preview", runHistoryPreview},
    };
    return findOperation(kOperations, option);
}

}  // namespace omrivi::app
