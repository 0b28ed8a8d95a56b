// The desktop library: the command line opens it only when a mode that needs Qt or HTTP was
// chosen, and runs the mode here, in its own process.

#include <exception>

#include "app/cli_output.hpp"
#include "app/desktop_entry.hpp"
#include "platform/ending_signals.hpp"

extern "C" int omrivi_desktop_run(const char* option, const omrivi::app::ModeRequest* request) {
    // The library keeps its own list of running tools: the signals must look there.
    omrivi::platform::endChildrenOnEndingSignals();
    const auto operation = omrivi::app::desktopOperation(option);
    if (!operation) {
        omrivi::app::printErrorLine(option, "unknown mode");
        return 2;
    }
    // No exception may cross into the command line, which has a C++ runtime of its own.
    try {
        return operation(*request);
    } catch (const std::exception& error) {
        omrivi::app::printErrorLine(error.what());
    } catch (...) {
        omrivi::app::printErrorLine("unexpected failure");
    }
    return 1;
}
