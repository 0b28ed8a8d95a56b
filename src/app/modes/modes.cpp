#include "app/modes/modes.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "app/modes/cli_output.hpp"
#include "app/modes/mode_usage.hpp"
#include "platform/paths.hpp"

namespace omrivi::app {

namespace {

constexpr std::array kModes{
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

// Every mode has its usage, and the usage text lists the modes in the order they are matched.
constexpr bool usageFollowsTheTable() {
    if (kModes.size() != kModeUsage.size())
        return false;
    for (std::size_t index = 0; index < kModes.size(); ++index)
        if (kModes[index].option != kModeUsage[index].option)
            return false;
    return true;
}
static_assert(usageFollowsTheTable(), "mode_usage.hpp must list the modes of the table, in order");

// The usage column starts after the widest option that shares its line.
constexpr std::size_t kOptionColumn = 24;

}  // namespace

std::span<const Mode> modeTable() {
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

namespace {

std::string usageText() {
    std::string text =
        "Usage: omrivi [MODE]\n"
        "\n"
        "Without a mode, starts the quota monitor in the tray.\n"
        "\n"
        "Modes:";
    const std::string indent(2 + kOptionColumn, ' ');
    for (const ModeUsage& usage : kModeUsage) {
        std::string head(usage.option);
        if (!usage.arguments.empty())
            head += " " + std::string(usage.arguments);
        text += "\n  " + head;
        if (head.size() + 2 <= kOptionColumn)
            text += std::string(kOptionColumn - head.size(), ' ');
        else
            text += "\n" + indent;
        std::string_view summary = usage.summary;
        for (std::size_t end; (end = summary.find('\n')) != std::string_view::npos;
             summary.remove_prefix(end + 1))
            text += std::string(summary.substr(0, end)) + "\n" + indent;
        text += summary;
    }
    return text;
}

}  // namespace

int runHelp(const ModeRequest&) {
    printOwnText(usageText());
    return 0;
}

int runVersion(const ModeRequest&) {
    printResultLine(std::string("omrivi ") + platform::applicationVersion());
    return 0;
}

}  // namespace omrivi::app
