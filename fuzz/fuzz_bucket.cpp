// Feeds arbitrary bytes to the bucket-map decoding and checks that whatever decodes also
// survives writing and reading back, and that the derived values stay in range.

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "records/records_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed = nlohmann::json::parse(data, data + size, nullptr, false);
    if (parsed.is_discarded())
        return 0;
    try {
        const auto buckets = omrivi::decodeBucketMap(parsed);
        for (const auto& [key, bucket] : buckets) {
            if (auto used = bucket.used(); used && (*used < 0 || *used > 100))
                std::abort();
            for (const auto& window : bucket.windows())
                (void)window.title();
        }
        const std::string text =
            omrivi::encode(buckets).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        (void)nlohmann::json::parse(text);
    } catch (const omrivi::DecodingError&) {
    }
    return 0;
}
