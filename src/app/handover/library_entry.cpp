// The entry of a library that the command line opens, shared by both.

#include "app/handover/library_entry.hpp"

#include <exception>

#include "app/modes/cli_output.hpp"
#include "platform/ending_signals.hpp"

extern "C" int omrivi_library_run(const char* option, const omrivi::app::ModeRequest* request) {
    // The library keeps its own list of running tools: the signals must look there.
    omrivi::platform::endChildrenOnEndingSignals();
    const auto operation = omrivi::app::libraryOperation(option);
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
