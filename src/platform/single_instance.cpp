#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/descriptor.hpp"
#include "platform/file_lock.hpp"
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
constexpr int kRequestTimeoutMs = 2000;
constexpr qint64 kMaxRequest = 64;
constexpr const char* kShow = "show\n";
constexpr const char* kShown = "ok\n";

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

enum class Answer { asked, nobodyListens, unusable };

// Connects to the socket and asks for the panel.
Answer askRunning(const std::string& socketPath, Clock::time_point deadline) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath));
    if (!socket.waitForConnected(millisecondsLeft(deadline))) {
        switch (socket.error()) {
            case QLocalSocket::ServerNotFoundError:
            case QLocalSocket::ConnectionRefusedError:
                return Answer::nobodyListens;
            case QLocalSocket::SocketTimeoutError:
                // Someone listens but does not take the connection in time: it runs, busy.
                return Answer::asked;
            default:
                return Answer::unusable;
        }
    }
    socket.write(kShow);
    socket.waitForBytesWritten(millisecondsLeft(deadline));
    // The answer confirms the request arrived; a running instance that is busy past the
    // budget still finds the request waiting when it gets to it.
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState &&
           socket.waitForReadyRead(millisecondsLeft(deadline))) {
    }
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
    delete server_;
    server_ = nullptr;
}

SingleInstance::Start SingleInstance::handOverToRunning() {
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
        if (askRunning(socketPath_, deadline) == Answer::asked)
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
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(QString::fromStdString(socketPath_))) {
        problem_ = "omrivi: cannot listen at " + socketPath_ + " (" +
                   server->errorString().toStdString() + "): a later start cannot reach this one.";
        delete server;
        return Start::first;
    }
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::takeConnections);
    return Start::first;
}

bool SingleInstance::listening() const {
    return server_ && server_->isListening();
}

// Each connection may ask once, within its time; anything but the one request closes it.
void SingleInstance::takeConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxRequest)
                    socket->abort();
                return;
            }
            const bool show = socket->readLine(kMaxRequest + 1) == kShow;
            if (show) {
                socket->write(kShown);
                socket->flush();
            }
            socket->disconnectFromServer();
            if (show)
                emit showRequested();
        });
    }
}

}  // namespace omrivi::platform
