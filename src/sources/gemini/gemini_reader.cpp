#include "sources/gemini/gemini_reader.hpp"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <system_error>

#include "platform/paths.hpp"
#include "records/text.hpp"
#include "sources/gemini/gemini_usage.hpp"

namespace omrivi::GeminiReader {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kNotFound =
    "Az Antigravity CLI nem található. Telepítsd, majd jelentkezz be az agy paranccsal.";
constexpr const char* kTooLarge = "Túl nagy válasz érkezett az Antigravitytől.";
constexpr const char* kRetrieval =
    "Az Antigravity nem tudta lekérni a Gemini-keretet. Ellenőrizd a kapcsolatot és a "
    "bejelentkezést.";
constexpr const char* kFormat =
    "Az Antigravity válaszának formátuma megváltozott; az Omrivi frissítése szükséges lehet.";

constexpr platform::ToolTexts kTexts{kNotFound, kTooLarge, kInstallCommand};

// Output that closes just before the tool's exit becomes visible must not read as a hang.
constexpr auto kExitSettle = 250ms;

platform::ChildSlot processSlot;

UsageError signInError() {
    return UsageError(kSignInText, kRecoveryCommand);
}

bool mentionsAny(const std::string& text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&text](std::string_view word) { return contains(text, word); });
}

// A fresh log for this run; the tool creates the file itself.
void prepareLog(const std::string& path) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::filesystem::remove(path, ignored);
}

// Everything the tool writes until it closes its output or the deadline passes.
std::string readReport(platform::ChildProcess& child, Clock::time_point deadline) {
    std::string output;
    while (Clock::now() < deadline)
        if (platform::readCapped(child, output, kTexts) == platform::OutputWait::ended)
            break;
    return output;
}

// The error for a tool that wrote nothing: it may never have started (a launcher without its
// interpreter), it may have ended, or it may still be running.
UsageError silence(platform::ChildProcess& child, Clock::time_point deadline) {
    const auto left = std::max(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()), 0ms);
    const bool ended = child.waitForExit(std::min(left, kExitSettle));
    if (ended && platform::endedUnstarted(child))
        return kTexts.notFoundError();
    return UsageError(ended ? kRetrieval : platform::kNoReplyText);
}

}  // namespace

// The report's buckets, or the error its text points to. The two word lists differ: a text
// that is no report at all may say "sign in"; a report that failed may say "unauthenticated".
BucketMap fromReport(const std::string& output) {
    const std::string text = lowercased(output);
    GeminiUsage usage;
    try {
        usage = GeminiUsage::decodeText(output);
    } catch (const DecodingError&) {
        if (mentionsAny(text, {"logged in", "login", "sign in"}))
            throw signInError();
        throw UsageError(kFormat);
    }
    if (usage.status != "SUCCESS") {
        if (mentionsAny(text, {"logged in", "login", "unauthenticated"}))
            throw signInError();
        throw UsageError(kRetrieval);
    }
    return usage.buckets();
}

std::vector<std::string> candidates(const std::string& home) {
    return {home + "/.local/bin/agy", "/opt/homebrew/bin/agy", "/usr/local/bin/agy",
            "/usr/bin/agy"};
}

std::optional<std::string> executable(const Options& options) {
    return options.executable({candidates, "agy"});
}

bool signedIn(const Options& options) {
    platform::ChildSpec spec;
    spec.executable = options.securityTool;
    spec.arguments = {"find-generic-password", "-s", "gemini", "-a", "antigravity"};
    spec.pipeOutput = false;
    std::optional<platform::ChildProcess> check;
    try {
        check.emplace(spec);
    } catch (const std::system_error&) {
        return true;  // no keychain tool here (as on Linux)
    }
    if (!check->waitForExit(options.signInDeadline)) {
        check->end(platform::ChildSlot::kGrace);
        return true;
    }
    return check->exitStatus() == 0;
}

std::string logFile(const Options& options) {
    const std::string directory = options.logDirectory.empty()
                                      ? platform::applicationSupportDirectory()
                                      : options.logDirectory;
    return directory + "/agy.log";
}

BucketMap fetch(const Options& options) {
    const auto path = executable(options);
    if (!path)
        throw kTexts.notFoundError();
    if (!signedIn(options))
        throw signInError();

    const std::string home = options.homeDirectory();
    const std::string log = logFile(options);
    prepareLog(log);

    platform::ChildSpec spec;
    spec.executable = *path;
    spec.arguments = {"-p",         "/usage", "--output-format", "json", "--print-timeout", "25s",
                      "--log-file", log};
    spec.workingDirectory = home;
    spec.environment =
        platform::environmentWithPath(platform::pathWithToolFolder(*path, home + kPathAfterHome));

    auto child = platform::launchTool(options.slotOr(processSlot), spec, kTexts);
    const auto deadline = Clock::now() + options.deadline.value_or(kDeadline);
    const std::string output = readReport(*child, deadline);
    if (output.empty())
        throw silence(*child, deadline);
    return fromReport(output);
}

void stop() {
    processSlot.stop();
}

}  // namespace omrivi::GeminiReader
