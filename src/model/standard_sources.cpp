// The real readers behind the model. Kept apart so that programs which give the model their own
// operations (the tests) never link the readers in through it.

#include "model/source_operations.hpp"
#include "sources/claude/claude_reader.hpp"
#include "sources/gemini/gemini_reader.hpp"

namespace omrivi {

SourceOperations standardSourceOperations() {
    return {
        .codex = [] { return CodexReader::fetch(); },
        .claude = [](const ClaudeAccount& account) { return ClaudeReader::fetch(account); },
        .gemini = [] { return GeminiReader::fetch(); },
        .discoverClaudeAccounts = [] { return ClaudeAccount::discover(); },
    };
}

void stopSources() {
    CodexReader::stop();
    ClaudeReader::stop();
    GeminiReader::stop();
}

bool finishSources(std::chrono::milliseconds grace) {
    return ClaudeReader::finish(grace);
}

}  // namespace omrivi
