// The self-check mode, over the user's own preferences file: the check puts the "language"
// it switches back as it was.

#include <iostream>

#include "app/modes/modes.hpp"
#include "app/modes/self_check.hpp"
#include "platform/settings_preferences.hpp"

namespace omrivi::app {

int runSelfTest(const ModeRequest&) {
    platform::installStandardPreferences(platform::makeSettingsPreferences());
    return runSelfCheck(std::cout, std::cerr);
}

}  // namespace omrivi::app
