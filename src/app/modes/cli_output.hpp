#pragma once

// The output conventions shared by the one-shot modes.

#include <exception>
#include <string>
#include <string_view>

#include "records/records.hpp"

namespace omrivi::app {

// A result line on standard output, followed by one line feed. Control characters and bytes
// that are not UTF-8 are printed escaped, in this and in the error lines.
void printResultLine(std::string_view line);

// The program's own text of several lines (the usage text), as it stands, followed by one line
// feed. Never for text that holds anything from outside.
void printOwnText(std::string_view text);

// An error line on standard error: "label: description", or the description alone.
void printErrorLine(std::string_view description);
void printErrorLine(std::string_view label, std::string_view description);

// A bucket map as one line of compact JSON.
std::string compactJson(const BucketMap& buckets);

// The text of a failure as the user reads it: in Hungarian, in the words of this desktop.
std::string displayedError(const std::exception& error);

// Runs a probe body; an error it raises is printed on standard error and gives status 1.
template <typename Body>
int runProbe(Body&& body) {
    try {
        return body();
    } catch (const std::exception& error) {
        printErrorLine(displayedError(error));
        return 1;
    }
}

}  // namespace omrivi::app
