#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/descriptor.hpp"
#include "platform/file_lock.hpp"
#include "platform/local_requests.hpp"
#include "platform/local_socket.hpp"
#include "platform/paths.hpp"
#include "platform/private_folder.hpp"

namespace omrivi::platform {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The whole hand-over, from waiting for the lock to the running instance's answer; an
// instance that is ending may hold the lock for up to two seconds.
constexpr auto kHandOverBudget = 3000ms;
// How long the running instance gives a connection to ask before dropping it.
constexpr auto kRequestWait = 2000ms;
// How often a later start tries again to reach a running instance whose queue is full.
constexpr auto kBusyRetry = 10ms;

// The hand-over's messages, a line each: a later start sends its request, and the running
// instance answers one it takes with kShown. A request is words apart by single spaces, the
// first saying what is asked; whatever a request carries along follows it as more words.
constexpr std::string_view kShow = "show";
constexpr std::string_view kShown = "ok\n";
// The longest activation token carried along; the desktops' own are far shorter.
constexpr std::size_t kMaxToken = 200;
// The longest request taken, its newline not counted: the word "show", a space and a token.
constexpr std::size_t kMaxRequest = kShow.size() + 1 + kMaxToken;

// What a later start asks of the running instance: to show its panel, with the activation
// token the later start was given, if any.
struct ShowRequest {
    std::string activationToken;
};

std::string requestLine(const ShowRequest& request) {
    std::string line(kShow);
    if (SingleInstance::isActivationToken(request.activationToken))
        line += " " + request.activationToken;
    return line + "\n";
}

std::optional<ShowRequest> parseRequest(std::string_view line) {
    if (line == kShow)
        return ShowRequest{};
    if (!line.starts_with(kShow) || line.size() <= kShow.size() || line[kShow.size()] != ' ')
        return std::nullopt;
    const std::string_view token = line.substr(kShow.size() + 1);
    if (!SingleInstance::isActivationToken(token))
        return std::nullopt;
    return ShowRequest{std::string(token)};
}

int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Waits until the other end sends a whole line or hangs up, at most until `deadline`.
void awaitLine(int socket, Clock::time_point deadline) {
    char bytes[64];
    for (;;) {
        pollfd waiting{socket, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, millisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return;
        const auto count = ::recv(socket, bytes, sizeof bytes, MSG_DONTWAIT);
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (count <= 0 || std::memchr(bytes, '\n', static_cast<std::size_t>(count)))
            return;
    }
}

enum class Answer { asked, nobodyListens, unusable };

// Connects to the socket and asks for the panel.
Answer askRunning(const std::string& socketPath, Clock::time_point deadline,
                  std::string_view activationToken) {
    Descriptor connection = connectLocal(socketPath);
    while (connection.get() < 0) {
        switch (errno) {
            case ENOENT:
            case ECONNREFUSED:
                return Answer::nobodyListens;
            case EAGAIN:
                // Someone listens but has not taken the connections before this one: it runs,
                // busy. Past the budget the request counts as made.
                if (Clock::now() >= deadline)
                    return Answer::asked;
                std::this_thread::sleep_for(kBusyRetry);
                connection = connectLocal(socketPath);
                break;
            default:
                return Answer::unusable;
        }
    }
    const std::string request = requestLine(ShowRequest{std::string(activationToken)});
    [[maybe_unused]] const auto sent =
        ::send(connection.get(), request.data(), request.size(), MSG_NOSIGNAL);
    // The answer confirms the request arrived; a running instance that is busy past the
    // budget still finds the request waiting when it gets to it.
    awaitLine(connection.get(), deadline);
    return Answer::asked;
}

// Removes what stands at the socket's path: a socket nobody listens on or a plain file. A
// folder stays, and listening then fails.
void removeStale(const std::string& socketPath) {
    struct stat status {};
    if (::lstat(socketPath.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
        ::unlink(socketPath.c_str());
}

// The private folder `folder`, made when missing and narrowed to this user alone when it is
// this user's; false when it is someone else's or no real folder.
bool makePrivate(const std::string& folder) {
    ::mkdir(folder.c_str(), 0700);
    // Opened without following a link, so that the permissions changed are this folder's.
    const Descriptor opened(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (opened.get() < 0 || ::fstat(opened.get(), &status) != 0 || status.st_uid != ::geteuid())
        return false;
    if ((status.st_mode & 07777) != 0700)
        ::fchmod(opened.get(), 0700);
    return true;
}

}  // namespace

std::string SingleInstance::standardSocketPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return socketPathFor(runtime ? runtime : "", "/tmp", stateDirectory());
}

std::string SingleInstance::socketPathFor(const std::string& runtimeDirectory,
                                          const std::string& temporaryDirectory,
                                          const std::string& ownDirectory) {
    struct stat status {};
    if (!runtimeDirectory.empty() && runtimeDirectory.front() == '/' &&
        ::stat(runtimeDirectory.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return runtimeDirectory + "/omrivi.socket";
    const std::string folder = temporaryDirectory + "/omrivi-" + std::to_string(::geteuid());
    if (makePrivate(folder) || ownDirectory.empty())
        return folder + "/omrivi.socket";
    // Another user took the name first: a folder in this user's own home instead, which the
    // next start finds just the same.
    std::error_code ignored;
    std::filesystem::create_directories(ownDirectory, ignored);
    makePrivate(ownDirectory);
    return ownDirectory + "/omrivi.socket";
}

SingleInstance::SingleInstance(std::string socketPath) : socketPath_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
    // The socket goes before the lock, so that whoever takes the lock next finds no socket of
    // this instance's.
    requests_.reset();
}

bool SingleInstance::isActivationToken(std::string_view token) {
    return !token.empty() && token.size() <= kMaxToken &&
           std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

SingleInstance::Start SingleInstance::handOverToRunning(std::string_view activationToken) {
    if (lock_)
        return Start::first;
    const std::string folder = folderOf(socketPath_);
    if (!privateFolder(folder)) {
        problem_ = "omrivi: " + folder +
                   " is not a folder of this user's alone, so whether Omrivi already runs cannot "
                   "be told; not starting.";
        return Start::refused;
    }
    const auto deadline = Clock::now() + kHandOverBudget;
    for (;;) {
        auto lock = std::make_unique<FileLock>(socketPath_ + ".lock", Clock::now());
        if (lock->held()) {
            lock_ = std::move(lock);
            return becomeFirst();
        }
        if (askRunning(socketPath_, deadline, activationToken) == Answer::asked)
            return Start::handedOver;
        if (Clock::now() >= deadline) {
            problem_ = "omrivi: Omrivi already runs but cannot be reached at " + socketPath_ +
                       "; not starting a second one.";
            return Start::refused;
        }
        // The instance that holds the lock is still starting, or ending.
        std::this_thread::sleep_for(20ms);
    }
}

// Listens for later starts; what stood at the socket's path (a socket or file a crashed
// instance left) is replaced. Something that cannot be removed (a folder) leaves this instance
// running unreachable, which later starts report rather than running beside it.
SingleInstance::Start SingleInstance::becomeFirst() {
    removeStale(socketPath_);
    auto requests = std::make_unique<LocalRequests>(
        kMaxRequest, kRequestWait, [this](std::string_view line, Descriptor connection) {
            const auto request = parseRequest(line);
            if (!request)
                return;  // anything but the one request is hung up on
            [[maybe_unused]] const auto sent =
                ::send(connection.get(), kShown.data(), kShown.size(), MSG_NOSIGNAL);
            connection.reset();
            emit showRequested(QString::fromStdString(request->activationToken));
        });
    if (!requests->listen(socketPath_)) {
        problem_ = "omrivi: cannot listen at " + socketPath_ + " (" + std::strerror(errno) +
                   "): a later start cannot reach this one.";
        return Start::first;
    }
    requests_ = std::move(requests);
    return Start::first;
}

bool SingleInstance::listening() const {
    return requests_ && requests_->listening();
}

}  // namespace omrivi::platform
