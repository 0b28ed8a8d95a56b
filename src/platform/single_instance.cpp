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
#include <thread>

#include "platform/descriptor.hpp"

namespace omrivi::platform {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The whole hand-over, from waiting for the lock to the running instance's answer.
constexpr auto kHandOverBudget = 1000ms;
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

// A real folder (not a link to one) that this user owns and nobody else may write into: no one
// else can put a socket of theirs where this program looks, nor take this program's away.
bool privateFolder(const std::string& folder) {
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Serialises the check-then-listen of instances that start together (a double click on the
// launcher), so that no two of them both find nobody listening and take the socket in turn.
// Taken within the budget or not at all: an instance stuck holding it never blocks another.
class StartLock {
  public:
    StartLock(const std::string& socketPath, Clock::time_point deadline)
        : file_(::open((socketPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                       0600)) {
        if (file_.get() < 0)
            return;
        while (::flock(file_.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK || Clock::now() >= deadline)
                return;
            std::this_thread::sleep_for(10ms);
        }
    }

  private:
    Descriptor file_;  // closing it releases the lock
};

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

}  // namespace

std::string SingleInstance::standardSocketPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return socketPathFor(runtime ? runtime : "", "/tmp");
}

std::string SingleInstance::socketPathFor(const std::string& runtimeDirectory,
                                          const std::string& temporaryDirectory) {
    struct stat status {};
    if (!runtimeDirectory.empty() && runtimeDirectory.front() == '/' &&
        ::stat(runtimeDirectory.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return runtimeDirectory + "/omrivi.socket";
    const std::string folder = temporaryDirectory + "/omrivi-" + std::to_string(::geteuid());
    ::mkdir(folder.c_str(), 0700);
    // Opened without following a link, so that the permissions changed are this folder's.
    const Descriptor opened(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (opened.get() >= 0 && ::fstat(opened.get(), &status) == 0 && status.st_uid == ::geteuid() &&
        (status.st_mode & 07777) != 0700)
        ::fchmod(opened.get(), 0700);
    return folder + "/omrivi.socket";
}

SingleInstance::SingleInstance(std::string socketPath) : socketPath_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOverToRunning() {
    if (listening())
        return false;
    if (!privateFolder(folderOf(socketPath_)))
        return false;
    const auto deadline = Clock::now() + kHandOverBudget;
    const StartLock lock(socketPath_, deadline);
    switch (askRunning(socketPath_, deadline)) {
        case Answer::asked:
            return true;
        case Answer::unusable:
            return false;
        case Answer::nobodyListens:
            break;
    }
    removeStale(socketPath_);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(QString::fromStdString(socketPath_))) {
        delete server;
        return false;
    }
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::takeConnections);
    return false;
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
