// Writes arbitrary bytes as the files of the `claude` tool in a temporary home, the account
// file and the credentials file, and reads them as the program does: the account discovery
// and the credential record of the default account. Nothing reaches the network: only the
// stored record is read. Failures must be UsageErrors; anything else is a finding.

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "sources/claude/claude_account.hpp"
#include "sources/claude/claude_reader.hpp"

namespace {

// Made once and never destroyed, so that the exit handler that removes it can still name it.
const std::string& home() {
    static const std::string* path = [] {
        auto* made = new std::string(
            (std::filesystem::temp_directory_path() / "omrivi-fuzz-XXXXXX").string());
        if (!::mkdtemp(made->data()))
            std::abort();
        std::filesystem::create_directories(*made + "/.claude");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(home(), ignored);
        });
        return made;
    }();
    return *path;
}

void write(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    write(home() + "/.claude.json", data, size);
    write(home() + "/.claude/.credentials.json", data, size);
    for (const auto& account : omrivi::ClaudeAccount::discover(home())) {
        (void)account.info().label();
        (void)account.recoveryCommand();
    }
    omrivi::ClaudeReader::Options options;
    options.home = home();
    try {
        const auto record =
            omrivi::ClaudeReader::credentials(omrivi::ClaudeAccount::fallback(), options);
        (void)omrivi::ClaudeReader::oauth(record).dump();
    } catch (const omrivi::UsageError&) {
    }
    return 0;
}
