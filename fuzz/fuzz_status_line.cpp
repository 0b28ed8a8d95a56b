// Feeds arbitrary JSON to the status line as if a running monitor had written it, and checks
// that every format gives one line, that the JSON formats parse, and that the text format holds
// no control character.

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "app/modes/status_line.hpp"

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parsed = nlohmann::json::parse(data, data + size, nullptr, false);
    if (parsed.is_discarded())
        return 0;
    omrivi::app::SnapshotReading reading;
    reading.kind = omrivi::app::SnapshotReading::Kind::running;
    reading.snapshot = std::move(parsed);
    reading.language = size % 2 ? omrivi::AppLanguage::english : omrivi::AppLanguage::hungarian;
    const std::optional<std::string> source =
        size % 3 ? std::nullopt : std::optional<std::string>("claude");
    using omrivi::app::StatusFormat;
    for (const auto format : {StatusFormat::waybar, StatusFormat::text, StatusFormat::json}) {
        const std::string line = omrivi::app::statusLine(reading, format, source, 1.78e9);
        check(line.find('\n') == std::string::npos);
        if (format == StatusFormat::text) {
            for (const char c : line)
                check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        } else {
            check(!nlohmann::json::parse(line, nullptr, false).is_discarded());
        }
    }
    return 0;
}
