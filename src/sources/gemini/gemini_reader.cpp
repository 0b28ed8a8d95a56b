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

// Offered without an install command: a command that downloads and runs a script may only
// be the vendor's own published one, never a guessed address.
constexpr const char* kNotFound =
    "Az Antigravity CLI nem található. Telepítsd, majd jelentkezz be az agy paranccsal.";
constexpr const char* kSignIn =
    "Jelentkezz be az Antigravity CLI-be: indítsd el az agy parancsot, és lépj be a "
    "Google-fiókoddal.";
constexpr const char* kTooLarge = "Túl nagy válasz érkezett az Antigravitytől.";
constexpr const char* kNoReply =
    "Nem érkezett válasz időben. Ellenőrizd az internetkapcsolatot, majd frissíts újra.";
constexpr const char* kRetrieval =
    "Az Antigravity nem tudta lekérni a Gemini-keretet. Ellenőrizd a kapcsolatot és a "
    "bejelentkezést.";
constexpr const char* kFormat =
    "Az Antigravity válaszának formátuma megváltozott; az Omrivi frissítése szükséges lehet.";

// Output that closes just before the tool's exit becomes visible must not read as a hang.
constexpr auto kExitSettle = 250ms;

platform::ChildSlot& sharedSlot() {
    static platform::ChildSlot slot;
    return slot;
}

std::string homeOf(const Options& options) {
    return options.home.empty() ? platform::homeDirectory() : options.home;
}

UsageError signInError() {
    return UsageError(kSignIn, kRecoveryCommand);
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
    while (Clock::now() < deadline) {
        switch (child.readOutput(output, 8192, 250ms)) {
            case platform::ReadStatus::data:
                if (output.size() > kMaxBufferedBytes)
                    throw UsageError(kTooLarge);
                break;
            case platform::ReadStatus::timeout:
            case platform::ReadStatus::interrupted:
                break;
            case platform::ReadStatus::endOfFile:
            case platform::ReadStatus::failed:
                return output;
        }
    }
    return output;
}

// The error for a tool that wrote nothing: it may have ended, or it may still be running.
UsageError silence(platform::ChildProcess& child, Clock::time_point deadline) {
    const auto left = std::max(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()), 0ms);
    const bool ended = child.waitForExit(std::min(left, kExitSettle));
    return UsageError(ended ? kRetrieval : kNoReply);
}

// The report's buckets, or the error its text points to. The two word lists differ: a text
// that is no report at all may say "sign in"; a report that failed may say "unauthenticated".
BucketMap bucketsOf(const std::string& output) {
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

}  // namespace

std::vector<std::string> candidates(const std::string& home) {
    return {home + "/.local/bin/agy", "/opt/homebrew/bin/agy", "/usr/local/bin/agy",
            "/usr/bin/agy"};
}

std::optional<std::string> executable(const Options& options) {
    const auto paths =
        options.candidates.empty() ? candidates(homeOf(options)) : options.candidates;
    for (const auto& path : paths)
        if (platform::isExecutableFile(path))
            return path;
    return std::nullopt;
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
        throw UsageError(kNotFound);
    if (!signedIn(options))
        throw signInError();

    const std::string home = homeOf(options);
    const std::string log = logFile(options);
    prepareLog(log);

    platform::ChildSpec spec;
    spec.executable = *path;
    spec.arguments = {"-p",         "/usage", "--output-format", "json", "--print-timeout", "25s",
                      "--log-file", log};
    spec.workingDirectory = home;
    spec.environment = platform::environmentWithPath(home + kPathAfterHome);

    platform::ChildSlot& slot = options.slot ? *options.slot : sharedSlot();
    auto child = slot.launch(spec);
    const auto deadline = Clock::now() + options.deadline;
    const std::string output = readReport(*child, deadline);
    if (output.empty())
        throw silence(*child, deadline);
    return bucketsOf(output);
}

void stop() {
    sharedSlot().stop();
}

}  // namespace omrivi::GeminiReader
