#pragma once

// Telling a running process from one that has gone, even when its process id has been given
// to another process since: the id together with the moment the process started.

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace omrivi::platform {

struct ProcessIdentity {
    pid_t pid = 0;
    std::uint64_t startTime = 0;  // clock ticks after boot, as /proc/<pid>/stat gives it

    bool operator==(const ProcessIdentity&) const = default;
};

// This process.
ProcessIdentity currentProcess();

// The start time of a living process; none when there is no such process or it has ended and
// waits to be reaped.
std::optional<std::uint64_t> processStartTime(pid_t pid);

// Whether the process that had this identity still runs.
bool isRunning(const ProcessIdentity& process);

}  // namespace omrivi::platform
