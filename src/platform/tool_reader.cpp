#include "platform/tool_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <system_error>

#include "platform/paths.hpp"

namespace omrivi::platform {
namespace {

using namespace std::chrono_literals;

// Long enough for a launcher that fails at once to have exited; short beside any deadline.
constexpr auto kExitSettle = 250ms;

// 22.3.0 of a folder named v22.3.0; none for any other name.
std::optional<std::vector<int>> versionNumbers(const std::string& name) {
    if (name.size() < 2 || name.front() != 'v')
        return std::nullopt;
    std::vector<int> numbers;
    std::istringstream parts(name.substr(1));
    for (std::string part; std::getline(parts, part, '.');) {
        int number = 0;
        const auto [end, failure] = std::from_chars(part.data(), part.data() + part.size(), number);
        if (failure != std::errc() || end != part.data() + part.size())
            return std::nullopt;
        numbers.push_back(number);
    }
    return numbers;
}

}  // namespace

std::string ReaderOptions::homeDirectory() const {
    return home.empty() ? platform::homeDirectory() : home;
}

std::vector<std::string> nodePackageFolders(const std::string& home) {
    std::vector<std::pair<std::vector<int>, std::string>> versions;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(home + "/.nvm/versions/node", error)) {
        const std::string name = entry.path().filename().string();
        if (const auto version = versionNumbers(name))
            versions.emplace_back(*version, entry.path().string() + "/bin");
    }
    std::sort(versions.begin(), versions.end(), std::greater<>());
    std::vector<std::string> folders;
    for (auto& [version, folder] : versions)
        folders.push_back(std::move(folder));
    for (const char* folder :
         {"/.volta/bin", "/.npm-global/bin", "/.bun/bin", "/.local/share/pnpm"})
        folders.push_back(home + folder);
    return folders;
}

std::vector<std::string> searchPathFolders(const char* searchPath) {
    std::vector<std::string> folders;
    std::istringstream entries(searchPath ? searchPath : "");
    for (std::string folder; std::getline(entries, folder, ':');)
        if (!folder.empty() && folder.front() == '/')
            folders.push_back(folder);
    return folders;
}

std::optional<std::string> ToolOptions::executable(const ToolSearch& search) const {
    std::vector<std::string> paths = candidates;
    if (paths.empty()) {
        const std::string home = homeDirectory();
        paths = search.standardCandidates(home);
        auto folders = searchPathFolders(std::getenv("PATH"));
        if (search.nodePackage)
            for (auto& folder : nodePackageFolders(home))
                folders.push_back(std::move(folder));
        for (const auto& folder : folders)
            paths.push_back(folder + "/" + search.name);
    }
    for (const auto& path : paths)
        if (isExecutableFile(path))
            return path;
    return std::nullopt;
}

std::string pathWithToolFolder(const std::string& tool, const std::string& rest) {
    const auto slash = tool.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return rest;
    const std::string folder = tool.substr(0, slash);
    if (rest == folder || rest.starts_with(folder + ":"))
        return rest;
    return folder + ":" + rest;
}

UsageError ToolTexts::notFoundError() const {
    if (!installCommand)
        return UsageError(notFound);
    return UsageError(notFound, installCommand, false);
}

RunningChild launchTool(ChildSlot& slot, const ChildSpec& spec, const ToolTexts& texts) {
    try {
        return slot.launch(spec);
    } catch (const std::system_error&) {
        throw texts.notFoundError();
    }
}

bool endedUnstarted(ChildProcess& child) {
    if (!child.waitForExit(kExitSettle))
        return false;
    const auto status = child.exitStatus();
    return status == 126 || status == 127;
}

UsageError noAnswer(ChildProcess& child, const ToolTexts& texts) {
    return endedUnstarted(child) ? texts.notFoundError() : UsageError(kNoReplyText);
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
