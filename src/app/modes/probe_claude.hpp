#pragma once

// The Claude probe over a given list of accounts, with the reader's seams.

#include <vector>

#include "sources/claude/claude_account.hpp"
#include "sources/claude/claude_reader.hpp"

namespace omrivi::app {

// Fetches every account in turn: a result line for each that answers, an error line with
// its label for each that fails. 1 when any failed, else 0.
int probeClaudeAccounts(const std::vector<ClaudeAccount>& accounts,
                        const ClaudeReader::Options& options = {});

}  // namespace omrivi::app
