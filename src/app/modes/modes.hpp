#pragma once

// The ordered mode table of the command line.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace omrivi::app {

struct ModeRequest {
    std::string path;                    // the argument after a path-taking option
    std::vector<std::string> arguments;  // every argument after the program name
};

using ModeOperation = int (*)(const ModeRequest&);

// The libraries that hold the modes needing Qt or HTTP; the command line opens one only for
// such a mode.
inline constexpr const char* kMonitorLibrary = "omrivi-monitor.so";
inline constexpr const char* kDesktopLibrary = "omrivi-desktop.so";

struct Mode {
    std::string_view option;
    bool takesPath;
    ModeOperation operation;  // none: the mode runs in `library`
    const char* library = nullptr;
};

// The one-shot modes in matching order; the application is what no row selects.
std::span<const Mode> modeTable();

struct ModeChoice {
    const Mode* mode = nullptr;  // none: the application
    std::string path;
};

// The first row, in table order, whose option is one of the arguments exactly; a
// path-taking option needs an argument after its first occurrence.
ModeChoice chooseMode(std::span<const Mode> table, const std::vector<std::string>& arguments);

// The operations of the rows that start like a plain program, each in the file of the part it
// exercises.
int runGeminiProbe(const ModeRequest& request);
int runCodexProbe(const ModeRequest& request);
int runHelp(const ModeRequest& request);
int runVersion(const ModeRequest& request);
int runStatus(const ModeRequest& request);
int runHistory(const ModeRequest& request);

// Opens the library and runs the mode there: `option` is the chosen row's option, or empty
// for the application. Exit status 1 with a message when the library cannot be opened.
int runInLibrary(const char* library, std::string_view option, const ModeRequest& request);

// The operations of the libraries' modes.
int runApplication(const ModeRequest& request);
int runSelfTest(const ModeRequest& request);
int runPanelPreview(const ModeRequest& request);
int runIconPreview(const ModeRequest& request);
int runHistoryPreview(const ModeRequest& request);
int runClaudeProbe(const ModeRequest& request);
int runHeadless(const ModeRequest& request);

}  // namespace omrivi::app
