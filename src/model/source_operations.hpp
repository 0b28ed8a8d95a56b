#pragma once

// The outside operations that the model calls: one fetch per source and the discovery of the
// Claude accounts. The program uses the real readers; tests give their own.

#include <chrono>
#include <functional>
#include <vector>

#include "records/records.hpp"
#include "sources/claude/claude_account.hpp"
#include "sources/codex/codex_reader.hpp"

namespace omrivi {

// Each fetch runs on a background queue, blocks until it is done and raises what the reader
// raises; discovery runs on the main thread.
struct SourceOperations {
    std::function<CodexReader::Result()> codex;
    std::function<BucketMap(const ClaudeAccount&)> claude;
    std::function<BucketMap()> gemini;
    std::function<std::vector<ClaudeAccount>()> discoverClaudeAccounts;
};

// The real readers, for the user's home directory.
SourceOperations standardSourceOperations();

// Ends every running child of the readers and makes every later fetch fail at once: Codex,
// then Claude, then Gemini.
void stopSources();

// After stopSources(): waits up to `grace` for the readers' writes that must not be lost (a
// Claude renewal whose request was sent stores the token it brought). False when one is
// still running.
bool finishSources(std::chrono::milliseconds grace);

}  // namespace omrivi
