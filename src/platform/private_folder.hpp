#pragma once

// A folder where no one but this user can put a file of theirs or take this program's away.

#include <string>

namespace omrivi::platform {

// A real folder (not a link to one) that this user owns and nobody else may write into.
bool privateFolder(const std::string& folder);

}  // namespace omrivi::platform
