// Omrivi's side of the Claude peer test: the access token that the reader would send now for
// the default account under HOME, renewed first at TOKEN-URL when it is about to expire.
// Prints the token, or the error text and exit status 1.
//
// Usage: claude_renew HOME TOKEN-URL

#include <iostream>

#include "sources/claude/claude_reader.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: claude_renew HOME TOKEN-URL\n";
        return 2;
    }
    omrivi::ClaudeReader::Options options;
    options.home = argv[1];
    options.tokenUrl = argv[2];
    try {
        std::cout << omrivi::ClaudeReader::token(omrivi::ClaudeAccount::fallback(), options)
                  << "\n";
    } catch (const omrivi::UsageError& error) {
        std::cerr << error.text << "\n";
        return 1;
    }
    return 0;
}
