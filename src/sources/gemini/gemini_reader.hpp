#pragma once

// Reads the Gemini quota by running the user's Antigravity tool `agy` once for its usage report.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/tool_reader.hpp"
#include "records/records.hpp"

namespace omrivi::GeminiReader {

inline constexpr std::chrono::milliseconds kDeadline{30000};
inline constexpr std::chrono::milliseconds kSignInDeadline{15000};
inline constexpr const char* kSecurityTool = "/usr/bin/security";
inline constexpr const char* kRecoveryCommand = "agy";
// What the user runs when the tool is missing: the vendor's own published install command
// for Linux, which downloads its install script over HTTPS and runs it.
inline constexpr const char* kInstallCommand =
    "curl -fsSL https://antigravity.google/cli/install.sh | bash";
// What the user sees when the tool is not signed in.
inline constexpr const char* kSignInText =
    "Jelentkezz be az Antigravity CLI-be: indítsd el az agy parancsot, és lépj be a "
    "Google-fiókoddal.";
// The tool's PATH is the home directory followed by this.
inline constexpr const char* kPathAfterHome =
    "/.local/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";

// What a caller may change; the defaults are the real ones (the deadline is kDeadline).
struct Options : platform::ToolOptions {
    std::string securityTool = kSecurityTool;  // the keychain tool of the sign-in check
    std::chrono::milliseconds signInDeadline = kSignInDeadline;
    std::string logDirectory;  // empty: the application-support directory
};

// The fixed places looked at for the tool first, in order; then the search path.
std::vector<std::string> candidates(const std::string& home);
std::optional<std::string> executable(const Options& options = {});

// Whether the keychain holds the tool's sign-in. A keychain tool that cannot be started or
// does not answer in time counts as signed in, so that the tool's own report decides.
bool signedIn(const Options& options = {});

// Where the tool is told to write its log ("agy.log" in the log directory).
std::string logFile(const Options& options = {});

// The buckets of what the tool printed, or the error its text points to.
BucketMap fromReport(const std::string& output);

// One run of the tool: its usage report turned into buckets.
BucketMap fetch(const Options& options = {});

// Ends the running tool and makes every later fetch fail without starting one.
void stop();

}  // namespace omrivi::GeminiReader
