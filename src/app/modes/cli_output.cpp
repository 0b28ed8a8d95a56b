#include "app/modes/cli_output.hpp"

#include <cstdio>

#include "l10n/desktop_wording.hpp"
#include "records/records_json.hpp"
#include "records/text.hpp"

namespace omrivi::app {

namespace {
// Labels, keys and messages come from outside (a workspace name, a quota group, a path in a
// system error): no control character of theirs reaches the terminal as it is. JSON stays
// JSON, since \u00XX is its own escape and its text never holds a raw control character.
void writeLine(std::FILE* stream, std::string_view text) {
    const std::string safe = escapedControls(text);
    std::fwrite(safe.data(), 1, safe.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}
}  // namespace

void printResultLine(std::string_view line) {
    writeLine(stdout, line);
}

void printOwnText(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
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
