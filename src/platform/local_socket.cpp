#include "platform/local_socket.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace omrivi::platform {
namespace {

constexpr int kBacklog = 4;

bool addressOf(const std::string& path, sockaddr_un& address) {
    if (!fitsLocalSocket(path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Closes a socket whose set-up failed, leaving errno as the failure set it.
void closeKeepingError(Descriptor& socket) {
    const int error = errno;
    socket.reset();
    errno = error;
}

Descriptor localSocket() {
    return Descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

bool peerIsThisUser(int connection) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::geteuid();
}

// A socket file stays when its listener ends; a folder or anything else is not ours to remove.
void removeStaleSocket(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
        ::unlink(path.c_str());
}

}  // namespace

bool fitsLocalSocket(const std::string& path) {
    return !path.empty() && path.size() < sizeof(sockaddr_un::sun_path);
}

Descriptor listenLocal(const std::string& path) {
    sockaddr_un address{};
    if (!addressOf(path, address))
        return Descriptor();
    Descriptor listener = localSocket();
    if (listener.get() < 0)
        return listener;
    removeStaleSocket(path);
    // Made without permissions for anyone else; the peer check stands guard as well.
    const mode_t previous = ::umask(0077);
    const bool bound =
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    if (!bound || ::listen(listener.get(), kBacklog) != 0)
        closeKeepingError(listener);
    return listener;
}

Descriptor connectLocal(const std::string& path) {
    sockaddr_un address{};
    if (!addressOf(path, address))
        return Descriptor();
    Descriptor connection = localSocket();
    // A local connection is made or refused at once; a full backlog counts as nobody there.
    if (connection.get() >= 0 &&
        ::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
            0)
        closeKeepingError(connection);
    return connection;
}

Descriptor acceptLocal(int listener) {
    while (true) {
        Descriptor connection(::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (connection.get() < 0 || peerIsThisUser(connection.get()))
            return connection;
    }
}

}  // namespace omrivi::platform
