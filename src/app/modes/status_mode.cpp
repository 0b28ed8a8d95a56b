// `omrivi --status [--format waybar|text|json] [--source KEY] [--follow]`: the running
// monitor's panel snapshot as one line for a status bar. It never asks a source itself: the
// monitor's scheduler already keeps every source's spacing and back-off. With --follow it
// prints a new line whenever the snapshot is replaced, when its writer ends, and once a minute
// so that countdowns advance; between them it sleeps in poll().

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "app/modes/cli_options.hpp"
#include "app/modes/cli_output.hpp"
#include "app/modes/modes.hpp"
#include "app/modes/status_line.hpp"
#include "model/panel_snapshot.hpp"
#include "platform/descriptor.hpp"
#include "platform/paths.hpp"

namespace omrivi::app {
namespace {

constexpr std::chrono::seconds kTick{60};
// How often the snapshot is looked at when the folder cannot be watched (the user's inotify
// instances all taken): a bar then lags behind the monitor by this much at most.
constexpr std::chrono::seconds kLookEvery{2};

struct StatusOptions {
    StatusFormat format = StatusFormat::waybar;
    std::optional<std::string> source;
    bool follow = false;
};

std::optional<StatusOptions> parse(const std::vector<std::string>& arguments) {
    StatusOptions options;
    bool missing = false;
    if (const auto format = optionValue(arguments, "--format", missing)) {
        const auto chosen = statusFormat(*format);
        if (!chosen)
            return std::nullopt;
        options.format = *chosen;
    }
    options.source = optionValue(arguments, "--source", missing);
    options.follow = hasOption(arguments, "--follow");
    if (missing)
        return std::nullopt;
    return options;
}

double secondsNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string currentLine(const StatusOptions& options, SnapshotReading* reading = nullptr) {
    SnapshotReading read =
        readSnapshot(PanelSnapshot::standardPath(), platform::preferencesFilePath());
    std::string line = statusLine(read, options.format, options.source, secondsNow());
    if (reading)
        *reading = std::move(read);
    return line;
}

// ---- Following -----------------------------------------------------------------------------

// The whole line and its line feed, or false once the reader has gone (EPIPE).
bool writeLine(std::string line) {
    line += '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// SIGTERM, SIGINT and SIGHUP arrive as readable data instead of ending the process at once.
int endingSignalDescriptor() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, signal);
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    return ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

// The folder's watch: the monitor replaces the snapshot by renaming a new file over it.
int folderWatch(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd >= 0 && ::inotify_add_watch(fd, folder.c_str(),
                                       IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM |
                                           IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What tells one version of the snapshot from the next without reading it: the monitor
// renames a new file over the old one.
struct FileVersion {
    bool exists = false;
    ino_t inode = 0;
    timespec modified{};
    off_t size = 0;

    static FileVersion of(const std::string& path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            return {};
        return {true, info.st_ino, info.st_mtim, info.st_size};
    }
    bool operator==(const FileVersion& other) const {
        return exists == other.exists && inode == other.inode &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && size == other.size;
    }
};

struct WatchNews {
    bool snapshot = false;    // the snapshot was replaced, written or removed
    bool folderGone = false;  // the watch ended with its folder
};

// What the events waiting on the watch say; drains them.
WatchNews readWatch(int watch) {
    alignas(inotify_event) char buffer[8192];
    WatchNews news;
    for (;;) {
        const ssize_t got = ::read(watch, buffer, sizeof buffer);
        if (got <= 0)
            return news;
        for (ssize_t offset = 0; offset < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
                news.folderGone = true;
            if (event->len > 0 && std::strcmp(event->name, PanelSnapshot::kFileName) == 0)
                news.snapshot = true;
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

// A descriptor that becomes readable when the snapshot's writer ends; none without one.
int writerExit(const SnapshotReading& reading) {
    if (!reading.writer)
        return -1;
    return static_cast<int>(::syscall(SYS_pidfd_open, reading.writer->pid, 0));
}

class Follower {
  public:
    explicit Follower(const StatusOptions& options)
        : options_(options),
          folder_(platform::applicationSupportDirectory()),
          signals_(endingSignalDescriptor()),
          watch_(folderWatch(folder_)) {}

    // Prints until an ending signal comes or the reader of the output goes; status 0.
    int run() {
        for (;;) {
            SnapshotReading reading;
            printed_ = FileVersion::of(snapshotPath());
            if (!writeLine(currentLine(options_, &reading)))
                return 0;
            writer_.reset(writerExit(reading));
            // The writer may have ended between the reading and opening its descriptor (its id
            // even given to another process since): print again at once.
            if (reading.writer && !platform::isRunning(*reading.writer))
                continue;
            if (!waitForNews())
                return 0;
        }
    }

  private:
    std::string snapshotPath() const { return folder_ + "/" + PanelSnapshot::kFileName; }

    // Without a watch the snapshot is looked at every few seconds, and the watch tried again.
    bool changedWhileUnwatched() {
        if (watch_.get() >= 0)
            return false;
        watch_.reset(folderWatch(folder_));
        return !(FileVersion::of(snapshotPath()) == printed_);
    }

    // Sleeps until the snapshot changes, its writer ends or a minute has passed since the last
    // line (true), or until the follower must end (false).
    bool waitForNews() {
        const auto tick = std::chrono::steady_clock::now() + kTick;
        for (;;) {
            if (changedWhileUnwatched())
                return true;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                tick - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return true;
            if (watch_.get() < 0)
                left = std::min<std::chrono::milliseconds>(left, kLookEvery);
            pollfd watched[] = {{signals_.get(), POLLIN, 0},
                                {watch_.get(), POLLIN, 0},
                                {writer_.get(), POLLIN, 0},
                                {STDOUT_FILENO, 0, 0}};  // POLLERR once the reader has gone
            const int ready = ::poll(watched, std::size(watched), static_cast<int>(left.count()));
            if (ready < 0 && errno != EINTR)
                return true;
            if (ready <= 0)
                continue;
            if (watched[0].revents || (watched[3].revents & (POLLERR | POLLHUP | POLLNVAL)))
                return false;
            if (watched[2].revents)
                return true;
            if (watched[1].revents) {
                const WatchNews news = readWatch(watch_.get());
                if (news.folderGone)
                    watch_.reset(folderWatch(folder_));
                if (news.snapshot || news.folderGone)
                    return true;
            }
        }
    }

    const StatusOptions& options_;
    const std::string folder_;
    platform::Descriptor signals_;
    platform::Descriptor watch_;
    platform::Descriptor writer_;
    FileVersion printed_;  // the snapshot the last line was made of
};

}  // namespace

int runStatus(const ModeRequest& request) {
    const auto options = parse(request.arguments);
    if (!options) {
        printErrorLine("--status",
                       "használat: omrivi --status [--format waybar|text|json] [--source KULCS] "
                       "[--follow]");
        return 2;
    }
    // A bar that closes the pipe early is no failure: the write reports it instead.
    ::signal(SIGPIPE, SIG_IGN);
    if (options->follow)
        return Follower(*options).run();
    writeLine(currentLine(*options));
    return 0;
}

}  // namespace omrivi::app
