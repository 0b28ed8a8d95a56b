#pragma once

// Reads the Codex quota through the user's `codex` tool in its JSON-RPC server mode.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/tool_reader.hpp"
#include "records/records.hpp"

namespace omrivi::CodexReader {

inline constexpr std::chrono::milliseconds kDeadline{25000};
inline constexpr std::size_t kMaxBufferedBytes = 2'000'000;
inline constexpr const char* kPath =
    "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";

// What a caller may change; the defaults are the real ones.
struct Options : platform::ToolOptions {
    Options() { deadline = kDeadline; }
};

struct Result {
    BucketMap buckets;
    std::optional<AccountInfo> account;
};

// The places looked at for the tool, in order; the search path is not consulted.
std::vector<std::string> candidates(const std::string& home);
std::optional<std::string> executable(const Options& options = {});

// One conversation with a fresh child: handshake, rate limits, then the account.
Result fetch(const Options& options = {});

// Ends the running child and makes every later fetch fail without starting one.
void stop();

}  // namespace omrivi::CodexReader
