// The desktop library: the tray application and the previews.

#include "app/handover/library_entry.hpp"
#include "app/handover/mode_operations.hpp"

namespace omrivi::app {

ModeOperation libraryOperation(std::string_view option) {
    static constexpr NamedOperation kOperations[] = {
        {"", runApplication},
        {"--panel-preview", runPanelPreview},
        {"--icon-preview", runIconPreview},
        {"--history-preview", runHistoryPreview},
    };
    return findOperation(kOperations, option);
}

}  // namespace omrivi::app
