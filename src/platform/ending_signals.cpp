#include "platform/ending_signals.hpp"

#include <time.h>

#include "platform/child_process.hpp"
#include "platform/held_paths.hpp"

namespace omrivi::platform {
namespace {

// Only async-signal-safe calls from here on.
void endChildrenAndRaise(int number) {
    signalLiveChildGroups(SIGTERM);
    const timespec grace{0, 100'000'000};
    ::nanosleep(&grace, nullptr);
    signalLiveChildGroups(SIGKILL);
    removeHeldPaths();
    // The signal is blocked while its handler runs: it ends the program once this returns.
    ::signal(number, SIG_DFL);
    ::raise(number);
}

}  // namespace

bool handleEndingSignals(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (const int number : kEndingSignals)
        sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    bool installed = true;
    for (const int number : kEndingSignals)
        installed = ::sigaction(number, &action, nullptr) == 0 && installed;
    return installed;
}

bool endChildrenOnEndingSignals() {
    return handleEndingSignals(endChildrenAndRaise);
}

}  // namespace omrivi::platform
