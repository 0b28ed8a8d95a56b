// The modes that need Qt or HTTP, which run in the desktop library.

#include <array>
#include <string>
#include <utility>

#include "app/cli_output.hpp"
#include "app/modes.hpp"

namespace omrivi::app {
namespace {

int notAvailableYet(std::string_view option) {
    printErrorLine(std::string(option) + ": not available yet");
    return 2;
}

}  // namespace

int runSelfTest(const ModeRequest&) {
    return notAvailableYet("--self-test");
}
int runPanelPreview(const ModeRequest&) {
    return notAvailableYet("--panel-preview");
}
int runIconPreview(const ModeRequest&) {
    return notAvailableYet("--icon-preview");
}

int runApplication(const ModeRequest&) {
    printResultLine("The tray application is not available yet; see omrivi --help.");
    return 0;
}

ModeOperation desktopOperation(std::string_view option) {
    static constexpr std::array<std::pair<std::string_view, ModeOperation>, 6> kOperations{{
        {"", runApplication},
        {"--self-test", runSelfTest},
        {"--panel-preview", runPanelPreview},
        {"--icon-preview", runIconPreview},
        {"--probe-claude", runClaudeProbe},
        {"--headless", runHeadless},
    }};
    for (const auto& [name, operation] : kOperations) {
        if (name == option)
            return operation;
    }
    return nullptr;
}

}  // namespace omrivi::app
