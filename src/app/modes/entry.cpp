#include "app/modes/entry.hpp"

#include "app/modes/modes.hpp"
#include "platform/ending_signals.hpp"

namespace omrivi::app {

int run(int argc, char** argv) {
    // Until a mode with an event loop takes the ending signals over, they end the tools too.
    platform::endChildrenOnEndingSignals();
    ModeRequest request;
    for (int index = 1; index < argc; ++index)
        request.arguments.emplace_back(argv[index]);
    const ModeChoice choice = chooseMode(modeTable(), request.arguments);
    request.path = choice.path;
    if (!choice.mode)
        return runInLibrary(kDesktopLibrary, {}, request);
    if (!choice.mode->operation)
        return runInLibrary(choice.mode->library, choice.mode->option, request);
    return choice.mode->operation(request);
}

}  // namespace omrivi::app
