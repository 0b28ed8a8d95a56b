#pragma once

// The built-in self-check: a fixed list of assertions about the records, the catalog, the
// countdowns, the three decoders, the robot's moods, the Claude accounts and the model, run
// through the program's own code on fixtures in memory and in a temporary folder, with one
// PASS line per group. It needs no network, no secret store and no child process.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "records/robot_mood.hpp"

namespace omrivi::app {

// Rules that the check reaches through this seam rather than directly, so that a test can
// hand it a broken one and see the check catch it. The defaults are the program's own.
struct SelfCheckRules {
    std::function<RobotMood(std::optional<int> remaining, bool stale)> robotMood = Mood::resolve;
};

// "omrivi-accounts-", the process id and a dash, inside the system's temporary folder: the
// temporary home is this followed by six random characters.
std::string selfCheckDirectoryPrefix();

// Runs every assertion in order against the installed preferences store, writing the PASS
// lines to `out`, and stops at the first one that fails, naming it and what it saw on `err`
// (a fixture file that cannot be written: the error's description). Checks that run at once
// take their turns. On every way out the stored "language" is put back as it was (or removed
// when there was none) and the temporary folder removed; the ending signals are held back
// until then. 0 when everything holds, otherwise 1.
int runSelfCheck(std::ostream& out, std::ostream& err, const SelfCheckRules& rules = {});

}  // namespace omrivi::app
