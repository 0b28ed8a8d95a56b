#pragma once

// What every reader of an outside tool shares: its options, the search for the tool, starting
// it through the reader's slot, and reading its output under a deadline and a cap. The
// readers differ only in what they say to the tool and how they read its answer.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_slot.hpp"
#include "records/records.hpp"

namespace omrivi::platform {

// The most a reader keeps of what its tool writes.
inline constexpr std::size_t kMaxToolOutputBytes = 2'000'000;

inline constexpr const char* kNoReplyText =
    "Nem érkezett válasz időben. Ellenőrizd az internetkapcsolatot, majd frissíts újra.";

// What a caller of any reader may change; the defaults are the real ones.
struct ReaderOptions {
    std::string home;           // empty: the user's home directory
    ChildSlot* slot = nullptr;  // none: the reader's process-wide one that its stop() ends

    std::string homeDirectory() const;
    ChildSlot& slotOr(ChildSlot& processWide) const { return slot ? *slot : processWide; }
};

// How a reader's tool is looked for: its fixed places first, in their order; then the folders
// of the search path ($PATH, absolute folders only); then, for a tool that comes as a Node
// package, where Node version managers and user-level package prefixes put it.
struct ToolSearch {
    std::vector<std::string> (*standardCandidates)(const std::string& home);
    const char* name;
    bool nodePackage = false;
};

// Where users' own installs of Node packages keep their commands, in the order they are looked
// at: every ~/.nvm/versions/node/*/bin, the newest version first, then ~/.volta/bin,
// ~/.npm-global/bin, ~/.bun/bin and ~/.local/share/pnpm.
std::vector<std::string> nodePackageFolders(const std::string& home);

// The absolute folders of the search path, in order; empty and relative entries are skipped.
std::vector<std::string> searchPathFolders(const char* searchPath);

// A reader that runs a tool: where it looks and how long it waits.
struct ToolOptions : ReaderOptions {
    std::vector<std::string> candidates;                // empty: the search of the reader's tool
    std::optional<std::chrono::milliseconds> deadline;  // none: the reader's own

    // The first executable file among `candidates` when they are given, else along `search`.
    std::optional<std::string> executable(const ToolSearch& search) const;
};

// The PATH a tool found at `tool` runs with: the folder it was found in, then `rest`, so that a
// launcher such as `#!/usr/bin/env node` runs the interpreter installed beside it.
std::string pathWithToolFolder(const std::string& tool, const std::string& rest);

// The texts a reader gives when its tool cannot be started or writes too much, and the
// command that installs a missing tool (none: the text says what to do).
struct ToolTexts {
    const char* notFound;
    const char* tooLarge;
    const char* installCommand = nullptr;

    UsageError notFoundError() const;
};

// Starts the tool through `slot`. A tool that cannot be started at all (a missing file or
// interpreter, no permission, not a program) fails with the not-found text rather than the
// system's own words.
RunningChild launchTool(ChildSlot& slot, const ChildSpec& spec, const ToolTexts& texts);

// Whether the child ended, within a short settling time, the way a launcher does when it
// cannot find its interpreter or program (exit status 126 or 127).
bool endedUnstarted(ChildProcess& child);

// The error for a tool that went away without an answer: not found when it never really
// started, else the no-reply error.
UsageError noAnswer(ChildProcess& child, const ToolTexts& texts);

// How one wait for output ended.
enum class OutputWait { data, nothing, ended };

// Waits up to a quarter of a second for output and appends at most 8192 bytes of it to
// `buffer`; fails with the too-large text once the buffer holds more than
// kMaxToolOutputBytes.
OutputWait readCapped(ChildProcess& child, std::string& buffer, const ToolTexts& texts);

}  // namespace omrivi::platform
