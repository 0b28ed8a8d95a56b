#pragma once

// Where the program finds the user's files and keeps its own.

#include <string>

namespace omrivi::platform {

// $HOME, else the home directory of the password database; empty when neither is known.
std::string homeDirectory();

// A base directory of the freedesktop rules: the variable's value when it is an absolute path
// (a relative one is invalid and ignored), else the home directory followed by `underHome`.
std::string xdgBaseDirectory(const char* variable, const char* underHome);

// $XDG_CONFIG_HOME (default ~/.config): the preferences and the autostart folder live below.
std::string configHomeDirectory();

// $XDG_DATA_HOME/Omrivi (default ~/.local/share/Omrivi): status.json and agy.log live here.
std::string applicationSupportDirectory();

// $XDG_STATE_HOME/Omrivi (default ~/.local/state/Omrivi): what the program remembers between
// runs that is neither a preference nor worth keeping in a backup (the announced events, the
// usage history).
std::string stateDirectory();

// $XDG_CONFIG_HOME/Omrivi/Omrivi.conf (default ~/.config/Omrivi/Omrivi.conf): the
// preferences, INI, group [General].
std::string preferencesFilePath();

// Whether the path names a regular file that this user may execute.
bool isExecutableFile(const std::string& path);

// The absolute path of the running executable; empty when it cannot be found.
std::string executablePath();

// The program's version, as the build gives it.
const char* applicationVersion();

}  // namespace omrivi::platform
