#pragma once

// Reading small files without surprises and replacing them without ever leaving a torn one.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace omrivi::platform {

// The first `maxBytes` bytes of a regular file; none when the path is missing, is no regular
// file (a directory, a FIFO that would block, a device) or cannot be read.
std::optional<std::string> readRegularFile(
    const std::string& path, std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// What a replacement does with a symbolic link at the path it is given.
enum class AtLink {
    replaceTarget,  // follow it and replace the file it names (a file shared with another tool)
    replaceLink,    // replace the link itself by a file; whatever it named stays untouched
};

// Replaces the file at `path` with `bytes`: they go into a temporary file in the same folder,
// which is flushed to disk with mode `mode` and then renamed over the old file, so that a
// reader sees either the old contents or the new ones, never a part. Throws
// std::system_error; a failure leaves the old file as it was and no temporary file behind.
void replaceFile(const std::string& path, std::string_view bytes, mode_t mode, AtLink atLink);

// Removes the temporary files that an interrupted replaceFile of `path` left behind (it was
// killed between creating one and renaming it), of this user's, last written more than
// `minimumAge` ago. With no age, only call it while no other replaceFile of the same path can
// be running; an age longer than any write takes leaves a running one alone.
void removeTemporaries(const std::string& path,
                       std::chrono::seconds minimumAge = std::chrono::seconds(0));

// What a left temporary file of a snapshot must have aged before the next write removes it:
// far longer than a write of a few kilobytes takes, even on a busy disk.
inline constexpr std::chrono::seconds kAbandonedAfter{60};

}  // namespace omrivi::platform
