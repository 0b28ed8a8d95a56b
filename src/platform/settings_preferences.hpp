#pragma once

// The user's own preferences file through QSettings.

#include <memory>

#include "platform/preferences.hpp"

namespace omrivi::platform {

// $XDG_CONFIG_HOME/Omrivi/Omrivi.conf (INI, group [General]).
std::shared_ptr<Preferences> makeSettingsPreferences();

}  // namespace omrivi::platform
