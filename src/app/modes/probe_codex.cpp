/*
 * Probes Codex inside runProbe: prints the account's label when the reply names one, then every
 * bucket as one compact JSON line.
 */
#include "app/modes/cli_output.hpp"
#include "app/modes/modes.hpp"
#include "sources/codex/codex_reader.hpp"

namespace omrivi::app {

int runCodexProbe(const ModeRequest&) {
    return runProbe([] {
        const auto result = CodexReader::fetch();
        if (result.account)
            printResultLine(result.account->label());
        printResultLine(compactJson(result.buckets));
        return 0;
    });
}

}  // namespace omrivi::app
