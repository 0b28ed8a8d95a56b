#pragma once

// Reads the Codex quota through the user's `codex` tool in its JSON-RPC server mode.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tool_reader.hpp"
#include "records/records.hpp"

namespace omrivi::CodexReader {

inline constexpr std::chrono::milliseconds kDeadline{25000};
inline constexpr const char* kPath =
    "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";

// What a caller may change; the defaults are the real ones (the deadline is kDeadline).
using Options = platform::ToolOptions;

struct Result {
    BucketMap buckets;
    std::optional<AccountInfo> account;
};

// The fixed places looked at for the tool first, in order; then the search path and the
// folders of Node version managers and user-level package prefixes (platform::ToolSearch).
std::vector<std::string> candidates(const std::string& home);
std::optional<std::string> executable(const Options& options = {});

// One conversation with a fresh child: handshake, rate limits, then the account.
Result fetch(const Options& options = {});

// The tool's end of a conversation: the child's streams in a fetch, bytes from memory when
// the conversation is exercised on its own.
class Channel {
  public:
    virtual ~Channel() = default;
    // Writes one request line; throws UsageError when the tool no longer reads.
    virtual void write(std::string_view line) = 0;
    // Appends what the tool wrote within a short wait, at most platform::kMaxToolOutputBytes in
    // all.
    virtual platform::OutputWait read(std::string& buffer) = 0;
    // The error for a tool whose output ended before the awaited answer.
    virtual UsageError ended() = 0;
};

// The conversation of a fetch over `channel`: handshake, rate limits, then the account.
Result converse(Channel& channel, std::chrono::milliseconds deadline);

// Ends the running child and makes every later fetch fail without starting one.
void stop();

}  // namespace omrivi::CodexReader
