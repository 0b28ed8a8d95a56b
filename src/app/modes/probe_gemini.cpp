/*
 * Probes Gemini inside runProbe, printing the fetched buckets as one compact JSON line.
 */
#include "app/modes/cli_output.hpp"
#include "app/modes/modes.hpp"
#include "sources/gemini/gemini_reader.hpp"

namespace omrivi::app {

int runGeminiProbe(const ModeRequest&) {
    return runProbe([] {
        printResultLine(compactJson(GeminiReader::fetch()));
        return 0;
    });
}

}  // namespace omrivi::app
