/*
 * Probes Claude: every account given is fetched in turn and printed as a labelled result line or
 * error line; one account's failure does not stop the others, and the status is 1 when any failed.
 */
#include "app/modes/probe_claude.hpp"

#include "app/modes/cli_output.hpp"
#include "app/modes/modes.hpp"

namespace omrivi::app {

int probeClaudeAccounts(const std::vector<ClaudeAccount>& accounts,
                        const ClaudeReader::Options& options) {
    bool failed = false;
    for (const auto& account : accounts) {
        const std::string label = account.info().label();
        try {
            printResultLine(label + ": " + compactJson(ClaudeReader::fetch(account, options)));
        } catch (const std::exception& error) {
            printErrorLine(label, displayedError(error));
            failed = true;
        }
    }
    return failed ? 1 : 0;
}

int runClaudeProbe(const ModeRequest&) {
    return probeClaudeAccounts(ClaudeAccount::discover());
}

}  // namespace omrivi::app
