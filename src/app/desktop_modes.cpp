// The modes of the desktop library that are still to come.

#include <string>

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

int runApplication(const ModeRequest&) {
    printResultLine("The tray application is not available yet; see omrivi --help.");
    return 0;
}

}  // namespace omrivi::app
