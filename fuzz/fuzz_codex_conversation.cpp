// Drives the whole Codex conversation with arbitrary bytes as the tool's output: the line
// reader, the response matching, the error classification, the rate-limit decoding and the
// account read. The first byte chooses how the output is cut into reads, so that lines split
// across reads are covered too. Failures must be UsageErrors; anything else is a finding.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sources/codex/codex_reader.hpp"

namespace {

class MemoryChannel : public omrivi::CodexReader::Channel {
  public:
    MemoryChannel(std::string_view output, std::size_t chunk) : output_(output), chunk_(chunk) {}

    void write(std::string_view) override {}

    omrivi::platform::OutputWait read(std::string& buffer) override {
        if (output_.empty())
            return omrivi::platform::OutputWait::ended;
        const std::size_t size = std::min(chunk_, output_.size());
        buffer.append(output_.substr(0, size));
        output_.remove_prefix(size);
        return omrivi::platform::OutputWait::data;
    }

    omrivi::UsageError ended() override { return omrivi::UsageError("ended"); }

  private:
    std::string_view output_;
    std::size_t chunk_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t chunk = std::size_t{1} << (data[0] % 14);  // 1 byte to 8 KiB
    MemoryChannel channel(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1),
                          chunk);
    try {
        const auto result = omrivi::CodexReader::converse(channel, std::chrono::hours(1));
        for (const auto& [key, bucket] : result.buckets)
            if (auto used = bucket.used(); used && (*used < 0 || *used > 100))
                std::abort();
        if (result.account)
            (void)result.account->label();
    } catch (const omrivi::UsageError&) {
    }
    return 0;
}
