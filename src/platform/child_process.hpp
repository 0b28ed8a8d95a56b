#pragma once

// One POSIX child-process runner, shared by every reader that starts an outside tool.
//
// A child runs in a process group of its own, so that ending it also ends whatever it
// started (the npm `codex` launcher starts the real binary as its own child). The child is
// never reaped before the group has been signalled, so a signal can never reach a process
// that merely reuses its number. The destructor ends and reaps the child whatever way the
// owner leaves, and a child dies with the thread that started it.

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace omrivi::platform {

using Milliseconds = std::chrono::milliseconds;

struct ChildSpec {
    std::string executable;
    std::vector<std::string> arguments;                   // without the program name
    std::optional<std::string> workingDirectory;          // none: the program's own
    std::optional<std::vector<std::string>> environment;  // "NAME=value"; none: the program's own
    bool pipeInput = false;  // otherwise standard input reads the null device
    bool pipeOutput = true;  // otherwise standard output goes to the null device
};

// What one wait-and-read step saw.
enum class ReadStatus { data, timeout, interrupted, endOfFile, failed };

class ChildProcess {
  public:
    // Starts the child; throws std::system_error when it cannot be started.
    explicit ChildProcess(const ChildSpec& spec);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Whether the child has not exited yet. Safe from any thread.
    bool running();
    // Waits until the child exits, at most `timeout`; true when it has exited.
    bool waitForExit(Milliseconds timeout);
    // The exit status once the child has exited normally; none otherwise.
    std::optional<int> exitStatus();

    // Sends a signal to the child's process group while the child is not reaped.
    void signal(int number);

    // Writes all bytes to the child's standard input; throws std::system_error on failure.
    void writeInput(std::string_view bytes);
    void closeInput();
    void closeOutput();

    // Waits up to `wait` for output and appends at most `maxBytes` of it to `buffer`.
    ReadStatus readOutput(std::string& buffer, std::size_t maxBytes, Milliseconds wait);

    // SIGTERM; wait up to `grace`; SIGKILL; wait up to `grace` again; then reap.
    void end(Milliseconds grace);

    // The ending used by stop(): SIGTERM, look every 20 ms for up to `grace`, then SIGKILL.
    void terminateAndKill(Milliseconds grace);

  private:
    bool exitedLocked();
    void reapLocked();

    std::mutex mutex_;  // guards the exit bookkeeping and signalling
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int input_ = -1;
    int output_ = -1;
    bool exited_ = false;
    bool reaped_ = false;
    std::optional<int> exitStatus_;
};

// Sends `number` to the process group of every child that has not been reaped yet. Safe to
// call from a signal handler.
void signalLiveChildGroups(int number);

// The program's own environment with PATH replaced.
std::vector<std::string> environmentWithPath(const std::string& path);

}  // namespace omrivi::platform
