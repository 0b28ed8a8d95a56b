// The tray application, still to come.

#include <string>

#include "app/cli_output.hpp"
#include "app/modes.hpp"

namespace omrivi::app {

int runApplication(const ModeRequest&) {
    printResultLine("The tray application is not available yet; see omrivi --help.");
    return 0;
}

}  // namespace omrivi::app
