#pragma once

// The libraries that the command line opens for the modes that need Qt or HTTP: the monitor
// library (the headless monitor, the Claude probe and the self-check: Qt Core, D-Bus, HTTP)
// and the desktop library (the tray application and the previews: Qt Widgets). Each exports
// one entry, which runs a mode in the process of the command line that opened it.

#include <string_view>

#include "app/modes/modes.hpp"

#define OMRIVI_LIBRARY_ENTRY "omrivi_library_run"

// Runs the mode of `option` (empty: the application) and returns its exit status.
extern "C" __attribute__((visibility("default"))) int omrivi_library_run(
    const char* option, const omrivi::app::ModeRequest* request);

using OmriviLibraryEntry = decltype(&omrivi_library_run);

namespace omrivi::app {

// The operation of a mode in this library; none for a mode it does not hold.
ModeOperation libraryOperation(std::string_view option);

}  // namespace omrivi::app
