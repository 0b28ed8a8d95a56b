// Feeds arbitrary bytes to the reading of what the Antigravity tool printed: the report's
// decoding and the sign-in words looked for in text that is no report. Failures must be
// UsageErrors; anything else is a finding.

#include <cstdint>
#include <string>

#include "sources/gemini/gemini_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string output(reinterpret_cast<const char*>(data), size);
    try {
        for (const auto& [key, bucket] : omrivi::GeminiReader::fromReport(output))
            (void)bucket.remaining();
    } catch (const omrivi::UsageError&) {
    }
    return 0;
}
