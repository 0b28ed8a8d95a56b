#pragma once

// The signals that ask the program to end, from a terminal (Ctrl-C, Ctrl-\, a closed
// terminal) or from the session (SIGTERM at logout). Whichever arrives, no outside tool that
// the program started may outlive it, and no lock that it holds may stay behind.

#include <signal.h>

#include <array>

namespace omrivi::platform {

inline constexpr std::array<int, 4> kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// For the modes that run without an event loop: on an ending signal, the process group of
// every running child is asked to terminate and killed a moment later, the locks that the
// program holds are removed (held_paths.hpp), then the program ends by that signal as it
// would have without the handler. False when a handler could not be set.
bool endChildrenOnEndingSignals();

// Installs `handler` for every ending signal, restarting interrupted calls.
bool handleEndingSignals(void (*handler)(int));

}  // namespace omrivi::platform
