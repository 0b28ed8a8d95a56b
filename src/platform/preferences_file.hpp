#pragma once

// One value of the preferences file read without the toolkit, for the command line's modes
// that must not load it.

#include <optional>
#include <string>

namespace omrivi::platform {

// The value of `key` in the [General] group of the INI file at `path`, as written (surrounding
// blanks removed); none when the file, the group or the key is missing. Reads at most 64 KiB.
std::optional<std::string> generalValue(const std::string& path, const std::string& key);

}  // namespace omrivi::platform
