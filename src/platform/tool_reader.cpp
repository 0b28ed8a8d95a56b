#include "platform/tool_reader.hpp"

#include <system_error>

#include "platform/paths.hpp"

namespace omrivi::platform {
namespace {

using namespace std::chrono_literals;

// Long enough for a launcher that fails at once to have exited; short beside any deadline.
constexpr auto kExitSettle = 250ms;

}  // namespace

std::string ReaderOptions::homeDirectory() const {
    return home.empty() ? platform::homeDirectory() : home;
}

std::optional<std::string> ToolOptions::executable(
    std::vector<std::string> (*standardCandidates)(const std::string& home)) const {
    const auto paths = candidates.empty() ? standardCandidates(homeDirectory()) : candidates;
    for (const auto& path : paths)
        if (isExecutableFile(path))
            return path;
    return std::nullopt;
}

RunningChild launchTool(ChildSlot& slot, const ChildSpec& spec, const ToolTexts& texts) {
    try {
        return slot.launch(spec);
    } catch (const std::system_error&) {
        throw UsageError(texts.notFound);
    }
}

bool endedUnstarted(ChildProcess& child) {
    if (!child.waitForExit(kExitSettle))
        return false;
    const auto status = child.exitStatus();
    return status == 126 || status == 127;
}

UsageError noAnswer(ChildProcess& child, const ToolTexts& texts) {
    return UsageError(endedUnstarted(child) ? texts.notFound : kNoReplyText);
}

OutputWait readCapped(ChildProcess& child, std::string& buffer, const ToolTexts& texts) {
    switch (child.readOutput(buffer, 8192, 250ms)) {
        case ReadStatus::data:
            if (buffer.size() > kMaxToolOutputBytes)
                throw UsageError(texts.tooLarge);
            return OutputWait::data;
        case ReadStatus::timeout:
        case ReadStatus::interrupted:
            return OutputWait::nothing;
        case ReadStatus::endOfFile:
        case ReadStatus::failed:
            break;
    }
    return OutputWait::ended;
}

}  // namespace omrivi::platform
