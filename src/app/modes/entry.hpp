#pragma once

namespace omrivi::app {

// Chooses the mode from the command line, runs it and returns the exit status.
int run(int argc, char** argv);

}  // namespace omrivi::app
