/*
 * Starts an outside program with fork and execve in a process group of its own, connects its
 * standard input and output to pipes or the null device, and tracks its exit until it is reaped.
 * The constructor forks with ending signals blocked, lists the child's group in a fixed table of
 * atomics that signalLiveChildGroups reads from signal handlers, and learns of a failed exec
 * through a close-on-exec pipe. Exit is seen with waitid and WNOWAIT, so the zombie keeps its
 * number until reapLocked, which end calls only after signalling the whole group. running,
 * exitStatus and signal take the mutex, and the destructor calls end when the child is not reaped
 * yet.
 */
#include "platform/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/ending_signals.hpp"

extern char** environ;

namespace omrivi::platform {
namespace {

using Clock = std::chrono::steady_clock;

void ignoreBrokenPipesOnce() {
    // A child that closes its input must make our write fail with EPIPE, not end the program.
    static std::once_flag once;
    // call_once sets the handler once even when constructors run at the same time; it then holds
    // for every write in the process.
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

// Taking the descriptor by reference and setting it to -1 makes a second call do nothing, so
// closeInput, closeOutput and the destructor may overlap.
void closeDescriptor(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Both ends are close-on-exec so they leak into no other child; the child gets its ends through
// dup2, which clears that flag on descriptors 0 to 2.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::system_category());
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        closeDescriptor(read);
        closeDescriptor(write);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
};

// The pointers point into the strings' own buffers, so `texts` must outlive them unchanged; the
// closing null pointer ends the list for execve.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    result.reserve(texts.size() + 1);
    for (auto& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void execChild(const char* executable, char* const* argv, char* const* envp,
                            const char* directory, int input, int output, int nullDevice,
                            int errorReport, pid_t parent) {
    // The errno is sent as one int through the error pipe, which the parent reads and throws; exit
    // code 127 marks the failure.
    auto fail = [errorReport]() {
        int err = errno;
        [[maybe_unused]] auto written = ::write(errorReport, &err, sizeof err);
        ::_exit(127);
    };
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal is set first, so a parent that already died before prctl shows up here as a
    // different parent pid and the child leaves instead of running orphaned.
    if (::getppid() != parent)
        ::_exit(127);
    ::setpgid(0, 0);
    // Handlers and the signal mask survive fork, and the parent forked with ending signals
    // blocked, so all handlers go back to default and nothing stays blocked; sigaction fails for
    // signals that cannot be changed, and that result is ignored.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number)
        ::sigaction(number, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Standard error always goes to the null device.
    if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(nullDevice, 2) < 0)
        fail();
    if (directory && ::chdir(directory) != 0)
        fail();
    ::execve(executable, argv, envp);
    // Reached only when execve fails.
    fail();
    ::_exit(127);
}

// The process groups of the children not reaped yet, for signal handlers: a group number
// stays ours while its leader is unreaped, so signalling a listed group never reaches a
// stranger. A child is listed once started and unlisted just before it is reaped.
std::array<std::atomic<pid_t>, 32> liveGroups{};
// Lock-free atomics keep the loads in signalLiveChildGroups usable from a signal handler.
static_assert(std::atomic<pid_t>::is_always_lock_free);

// Takes the first slot holding 0; when all 32 are taken the group is not listed.
void listGroup(pid_t group) {
    for (auto& slot : liveGroups) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, group))
            return;
    }
}

// Clears the first slot holding `group`; an unlisted group changes nothing.
void unlistGroup(pid_t group) {
    for (auto& slot : liveGroups) {
        pid_t listed = group;
        if (slot.compare_exchange_strong(listed, 0))
            return;
    }
}

// -1 when the system call is unknown or fails; waitForExit then polls every 10 ms instead.
int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    return fd >= 0 ? static_cast<int>(fd) : -1;
#else
    return -1;
#endif
}

}  // namespace

ChildProcess::ChildProcess(const ChildSpec& spec) {
    ignoreBrokenPipesOnce();
    // One null-device descriptor serves every stream that gets no pipe; the CloseNull guard closes
    // it whichever way the constructor leaves.
    const int nullDevice = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nullDevice < 0)
        throw std::system_error(errno, std::system_category(), "/dev/null");
    int nullCopy = nullDevice;
    struct CloseNull {
        int& fd;
        ~CloseNull() { closeDescriptor(fd); }
    } closeNull{nullCopy};

    // Pipe destructors close every end still owned here when the constructor ends; the ends kept
    // for later are taken out below by setting the field to -1.
    std::optional<Pipe> input, output;
    if (spec.pipeInput)
        input.emplace();
    if (spec.pipeOutput)
        output.emplace();
    Pipe errorReport;

    // argv[0] is the executable path itself.
    std::vector<std::string> argumentTexts{spec.executable};
    argumentTexts.insert(argumentTexts.end(), spec.arguments.begin(), spec.arguments.end());
    std::vector<std::string> environmentTexts;
    if (spec.environment) {
        environmentTexts = *spec.environment;
    } else {
        // The environment is copied before fork, so the child only has to pass pointers to execve.
        for (char** entry = environ; entry && *entry; ++entry)
            environmentTexts.emplace_back(*entry);
    }
    auto argv = pointers(argumentTexts);
    auto envp = pointers(environmentTexts);
    const char* directory = spec.workingDirectory ? spec.workingDirectory->c_str() : nullptr;
    const pid_t parent = ::getpid();

    // An ending signal is held back until the child is listed, so that its handler never
    // misses a child that is already running.
    sigset_t ending, previous;
    sigemptyset(&ending);
    for (const int number : kEndingSignals)
        sigaddset(&ending, number);
    ::pthread_sigmask(SIG_BLOCK, &ending, &previous);
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw std::system_error(error, std::system_category(), spec.executable);
    }
    if (pid == 0) {
        execChild(spec.executable.c_str(), argv.data(), envp.data(), directory,
                  input ? input->read : nullDevice, output ? output->write : nullDevice, nullDevice,
                  errorReport.write, parent);
    }
    ::setpgid(pid, pid);  // also done by the child; whichever comes first wins the race
    // Listed at once: the program started may run (and start helpers) before this thread
    // learns that it started, and an ending signal in between must reach it too.
    listGroup(pid);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The parent's copy of the write end must go, or the read below would never see end of file
    // after a successful exec, which closes the child's copy.
    closeDescriptor(errorReport.write);

    // Zero bytes (end of file) mean exec succeeded; a whole int means the child sent its errno and
    // exited with 127, so it is unlisted, reaped and the error thrown.
    int childError = 0;
    ssize_t got;
    do {
        got = ::read(errorReport.read, &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    if (got == sizeof childError) {
        int status;
        unlistGroup(pid);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        throw std::system_error(childError, std::system_category(), spec.executable);
    }

    pid_ = pid;
    // Only the waiting in waitForExit uses the pidfd; -1 is allowed.
    pidfd_ = openPidfd(pid);
    if (input) {
        input_ = input->write;
        input->write = -1;
    }
    if (output) {
        output_ = output->read;
        output->read = -1;
    }
}

ChildProcess::~ChildProcess() {
    // Input is closed first, so a child waiting for the end of its input can exit within end's
    // grace time.
    closeDescriptor(input_);
    if (!reaped_)
        end(Milliseconds(1000));
    closeDescriptor(output_);
    closeDescriptor(pidfd_);
}

// The caller holds the mutex. exited_ never goes back to false, and exitStatus_ is set only for a
// normal exit, so a child ended by a signal leaves it empty.
bool ChildProcess::exitedLocked() {
    if (exited_)
        return true;
    siginfo_t info{};
    // WNOWAIT leaves the child a zombie, so its number stays ours until we reap it.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid_) {
        exited_ = true;
        if (info.si_code == CLD_EXITED)
            exitStatus_ = info.si_status;
    }
    return exited_;
}

bool ChildProcess::running() {
    std::lock_guard guard(mutex_);
    return !exitedLocked();
}

std::optional<int> ChildProcess::exitStatus() {
    std::lock_guard guard(mutex_);
    exitedLocked();
    return exitStatus_;
}

bool ChildProcess::waitForExit(Milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // With a pidfd, poll wakes when the child exits or when the time left runs out; without one
    // the loop sleeps at most 10 ms a round. False means the deadline passed while it ran.
    while (running()) {
        const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        if (pidfd_ >= 0) {
            pollfd watch{pidfd_, POLLIN, 0};
            ::poll(&watch, 1, static_cast<int>(left.count()));
        } else {
            std::this_thread::sleep_for(std::min(left, Milliseconds(10)));
        }
    }
    return true;
}

void ChildProcess::signal(int number) {
    std::lock_guard guard(mutex_);
    if (reaped_)
        return;
    // The group comes first; when that kill fails, the leader alone is signalled. Nothing is sent
    // once reaped, so a reused number is never hit.
    if (::kill(-pid_, number) != 0)
        ::kill(pid_, number);
}

void ChildProcess::writeInput(std::string_view bytes) {
    if (input_ < 0)
        throw std::system_error(EBADF, std::system_category(), "standard input");
    // Partial writes and EINTR loop until all bytes are written; a closed child input gives EPIPE,
    // since SIGPIPE is ignored.
    while (!bytes.empty()) {
        const ssize_t written = ::write(input_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::system_category(), "standard input");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ChildProcess::closeInput() {
    closeDescriptor(input_);
}

void ChildProcess::closeOutput() {
    closeDescriptor(output_);
}

// One poll and at most one read. The buffer grows by maxBytes and shrinks to what was read: 10
// bytes held, maxBytes 4096 and 100 read leave 110.
ReadStatus ChildProcess::readOutput(std::string& buffer, std::size_t maxBytes, Milliseconds wait) {
    if (output_ < 0)
        return ReadStatus::failed;
    pollfd watch{output_, POLLIN, 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(wait.count()));
    if (ready < 0)
        return errno == EINTR ? ReadStatus::interrupted : ReadStatus::failed;
    if (ready == 0)
        return ReadStatus::timeout;
    const std::size_t before = buffer.size();
    buffer.resize(before + maxBytes);
    const ssize_t got = ::read(output_, buffer.data() + before, maxBytes);
    buffer.resize(before + (got > 0 ? static_cast<std::size_t>(got) : 0));
    if (got > 0)
        return ReadStatus::data;
    if (got == 0)
        return ReadStatus::endOfFile;
    return errno == EINTR ? ReadStatus::interrupted : ReadStatus::failed;
}

// Unlike end it does not reap; ChildSlot::stop calls it from another thread while the owner may be
// inside end, and both go only through the locked running and signal.
void ChildProcess::terminateAndKill(Milliseconds grace) {
    if (!running())
        return;
    signal(SIGTERM);
    const auto deadline = Clock::now() + grace;
    while (running() && Clock::now() < deadline)
        std::this_thread::sleep_for(Milliseconds(20));
    if (running())
        signal(SIGKILL);
}

void ChildProcess::end(Milliseconds grace) {
    // With a grace of 1000 ms: SIGTERM, up to 1 s of waiting, SIGKILL, up to 1 s more, so about 2
    // s at most before the reap.
    if (running()) {
        signal(SIGTERM);
        if (!waitForExit(grace)) {
            signal(SIGKILL);
            waitForExit(grace);
        }
    }
    std::lock_guard guard(mutex_);
    // Checked under the lock, so the child is reaped once even when end runs twice.
    if (reaped_)
        return;
    // The leader is a zombie (or unkillable): whatever it left in its group goes too.
    ::kill(-pid_, SIGKILL);
    reapLocked();
}

void ChildProcess::reapLocked() {
    // Marked and unlisted before waitpid, so no signal handler sends to a group whose leader may
    // already be gone.
    reaped_ = true;
    unlistGroup(pid_);
    if (exitedLocked()) {
        int status;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        return;
    }
    // Killed but not yet gone (stuck in the kernel): reap it without holding anyone up.
    std::thread([pid = pid_] {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

void signalLiveChildGroups(int number) {
    // Only atomic loads and kill, both usable in a signal handler.
    for (auto& slot : liveGroups) {
        const pid_t group = slot.load();
        if (group > 0)
            ::kill(-group, number);
    }
}

std::vector<std::string> environmentWithPath(const std::string& path) {
    std::vector<std::string> result;
    for (char** entry = environ; entry && *entry; ++entry) {
        // Every entry starting with "PATH=" is dropped (case-sensitive), and the new one is added
        // last.
        if (std::strncmp(*entry, "PATH=", 5) != 0)
            result.emplace_back(*entry);
    }
    result.push_back("PATH=" + path);
    return result;
}

}  // namespace omrivi::platform
