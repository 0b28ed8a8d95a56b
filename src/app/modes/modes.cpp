#include "app/modes/modes.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "app/modes/cli_output.hpp"
#include "platform/paths.hpp"

namespace omrivi::app {

std::span<const Mode> modeTable() {
    static constexpr std::array kModes{
        Mode{"--self-test", false, nullptr, kMonitorLibrary},
        Mode{"--panel-preview", true, nullptr, kDesktopLibrary},
        Mode{"--icon-preview", true, nullptr, kDesktopLibrary},
        Mode{"--history-preview", true, nullptr, kDesktopLibrary},
        Mode{"--probe-claude", false, nullptr, kMonitorLibrary},
        Mode{"--probe-gemini", false, runGeminiProbe},
        Mode{"--probe", false, runCodexProbe},
        Mode{"--status", false, runStatus},
        Mode{"--history", false, runHistory},
        Mode{"--help", false, runHelp},
        Mode{"--version", false, runVersion},
        Mode{"--headless", false, nullptr, kMonitorLibrary},
    };
    return kModes;
}

ModeChoice chooseMode(std::span<const Mode> table, const std::vector<std::string>& arguments) {
    for (const Mode& mode : table) {
        const auto found = std::find(arguments.begin(), arguments.end(), mode.option);
        if (found == arguments.end())
            continue;
        if (!mode.takesPath)
            return {&mode, {}};
        if (std::next(found) != arguments.end())
            return {&mode, *std::next(found)};
    }
    return {};
}

int runHelp(const ModeRequest&) {
    printOwnText(
        "Usage: omrivi [MODE]\n"
        "\n"
        "Without a mode, starts the quota monitor in the tray.\n"
        "\n"
        "Modes:\n"
        "  --self-test             run the built-in self-check and print one PASS line per group\n"
        "  --panel-preview FILE    render the panel to a PNG file (add --error for failures)\n"
        "  --icon-preview FILE     render the tray icon sheet to a PNG file\n"
        "  --history-preview FILE [--source KEY]\n"
        "                          render a source's history window over a sample week\n"
        "  --probe-claude          fetch every Claude account once and print it as JSON\n"
        "  --probe-gemini          fetch the Gemini quota once and print it as JSON\n"
        "  --probe                 fetch the Codex quota once and print it as JSON\n"
        "  --status [--format waybar|text|json] [--source KEY] [--follow]\n"
        "                          print the running monitor's quota as one status-bar line\n"
        "                          (--follow: a new line on every change and every minute)\n"
        "  --history [--source KEY] [--days N] [--format csv|json]\n"
        "                          print the stored usage history, one run of identical\n"
        "                          readings a row (default: every source, all 90 days, CSV)\n"
        "  --help                  print this text\n"
        "  --version               print the version\n"
        "  --headless              keep status.json and panel.json up to date, without a window");
    return 0;
}

int runVersion(const ModeRequest&) {
    printResultLine(std::string("omrivi ") + platform::applicationVersion());
    return 0;
}

}  // namespace omrivi::app
