#pragma once

// The one symbol of the desktop library that the command line looks up.

#include "app/modes.hpp"

#define OMRIVI_DESKTOP_ENTRY "omrivi_desktop_run"

// Runs the mode of `option` (empty: the application) and returns its exit status.
extern "C" __attribute__((visibility("default"))) int omrivi_desktop_run(
    const char* option, const omrivi::app::ModeRequest* request);

using OmriviDesktopEntry = decltype(&omrivi_desktop_run);
