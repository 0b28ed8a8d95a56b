#include "app/cli_output.hpp"

#include <cstdio>

#include "l10n/desktop_wording.hpp"
#include "records/records_json.hpp"

namespace omrivi::app {

namespace {
void writeLine(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}
}  // namespace

void printResultLine(std::string_view line) {
    writeLine(stdout, line);
}

void printErrorLine(std::string_view description) {
    writeLine(stderr, description);
}

void printErrorLine(std::string_view label, std::string_view description) {
    std::string line(label);
    line += ": ";
    line += description;
    writeLine(stderr, line);
}

std::string displayedError(const std::exception& error) {
    return std::string(L10n::displayedHungarian(describe(error)));
}

std::string compactJson(const BucketMap& buckets) {
    return encode(buckets).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace omrivi::app
