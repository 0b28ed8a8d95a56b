// The build's manual-page tool: fills the scdoc source of the manual page in with the modes of
// the usage table that --help prints, so that the page and --help list the same modes with the
// same arguments.
//
//   omrivi_manual_page TEMPLATE OUTPUT VERSION
//
// Replaces the line "@MODES@" with one entry a mode and "@VERSION@" with VERSION.

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/modes/mode_usage.hpp"

namespace {

using omrivi::app::kModeUsage;
using omrivi::app::ModeUsage;

// The usage line in scdoc markup: option words and literal values bold, placeholders in
// capitals underlined, brackets and bars as they are.
std::string markedUp(std::string_view text) {
    std::string result;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto isWordCharacter = [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
        };
        if (!isWordCharacter(text[at])) {
            result += text[at++];
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && isWordCharacter(text[end]))
            ++end;
        const std::string_view word = text.substr(at, end - at);
        bool placeholder = true;
        for (char c : word)
            placeholder = placeholder && !std::islower(static_cast<unsigned char>(c));
        const char mark = placeholder && word.rfind("--", 0) != 0 ? '_' : '*';
        result += mark;
        result += word;
        result += mark;
        at = end;
    }
    return result;
}

std::string modeEntries() {
    std::string entries;
    for (const ModeUsage& usage : kModeUsage) {
        if (!entries.empty())
            entries += "\n";
        entries += markedUp(usage.option);
        if (!usage.arguments.empty())
            entries += " " + markedUp(usage.arguments);
        entries += "\n\t" + std::string(usage.manual) + "\n";
    }
    return entries;
}

void replace(std::string& text, std::string_view marker, const std::string& by) {
    const auto at = text.find(marker);
    if (at == std::string::npos)
        throw std::runtime_error("the template lacks " + std::string(marker));
    text.replace(at, marker.size(), by);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: omrivi_manual_page TEMPLATE OUTPUT VERSION\n", stderr);
        return 2;
    }
    try {
        std::ifstream in(argv[1]);
        std::stringstream source;
        source << in.rdbuf();
        if (!in)
            throw std::runtime_error(std::string("cannot read ") + argv[1]);
        std::string text = source.str();
        replace(text, "@MODES@\n", modeEntries());
        replace(text, "@VERSION@", argv[3]);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out)
            throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& error) {
        std::cerr << "omrivi_manual_page: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
