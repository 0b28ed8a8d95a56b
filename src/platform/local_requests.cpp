/*
 * Keeps each connection that has not finished its line in a map keyed by a running id. Each entry
 * has its own readable notifier and timer, whose callbacks capture the id rather than a pointer
 * and do nothing once the entry is gone. Erasing the entry is how a connection is dropped: on
 * timeout, on error, on an overlong line, or when its line is handed on.
 */
#include "platform/local_requests.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "platform/local_socket.hpp"
#include "platform/loop_handles.hpp"

namespace omrivi::platform {

struct LocalRequests::State {
    // A connection that has not sent its whole line yet.
    struct Pending {
        Descriptor connection;
        Notifier notifier;
        Timer patience;
        std::string bytes;
    };

    State(std::size_t maxLine, std::chrono::milliseconds wait, Handler handler)
        : maxLine(maxLine), wait(wait), handler(std::move(handler)) {}

    // Accepts until acceptLocal returns a negative descriptor, so one readiness signal takes every
    // waiting connection.
    void takeConnections() {
        for (Descriptor connection = acceptLocal(listener.get()); connection.get() >= 0;
             connection = acceptLocal(listener.get()))
            add(std::move(connection));
    }

    void add(Descriptor connection) {
        const int id = ++lastId;
        Pending& request = pending[id];
        request.connection = std::move(connection);
        request.notifier = readable(request.connection.get(), owner, [this, id] { read(id); });
        // When the wait runs out, the entry goes with whatever has arrived.
        request.patience = afterWait(wait, owner, [this, id] { pending.erase(id); });
    }

    // Takes what has arrived, never more than the longest line and its newline.
    void read(int id) {
        const auto found = pending.find(id);
        if (found == pending.end())
            return;
        Pending& request = found->second;
        char chunk[256];
        // bytes never holds more than maxLine here, so room is at least 1. With maxLine 100 and 60
        // bytes held, 41 are taken, and an overlong line shows at 101 bytes without reading
        // further.
        const std::size_t room = std::min(maxLine + 1 - request.bytes.size(), sizeof chunk);
        const auto count = ::recv(request.connection.get(), chunk, room, MSG_DONTWAIT);
        // A wakeup with nothing to read leaves the entry for the next signal.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        // 0 means the peer closed before its newline; any other error drops it too.
        if (count <= 0) {
            pending.erase(found);
            return;
        }
        request.bytes.append(chunk, static_cast<std::size_t>(count));
        const auto newline = request.bytes.find('\n');
        if (newline == std::string::npos) {
            if (request.bytes.size() > maxLine)
                pending.erase(found);
            return;
        }
        // Anything after the newline is discarded.
        const std::string line = request.bytes.substr(0, newline);
        // The connection is moved out so it survives the erase, and the erase comes before the
        // call, so the handler may call stop() or add entries.
        Descriptor connection = std::move(request.connection);
        pending.erase(found);
        handler(line, std::move(connection));
    }

    void stop() {
        // Nothing to do when not listening: entries are added only while a listener exists, and
        // the last stop cleared them.
        if (listener.get() < 0)
            return;
        // The notifier goes before the listener, so nothing watches the descriptor while it
        // closes.
        listening.reset();
        listener.reset();
        ::unlink(path.c_str());
        pending.clear();
    }

    // Declared first, so that it goes last: it deletes what was left to the loop.
    QObject owner;
    const std::size_t maxLine;
    const std::chrono::milliseconds wait;
    const Handler handler;
    std::string path;
    Descriptor listener;
    Notifier listening;
    std::map<int, Pending> pending;
    int lastId = 0;
};

LocalRequests::LocalRequests(std::size_t maxLine, std::chrono::milliseconds wait, Handler handler)
    : state_(std::make_unique<State>(maxLine, wait, std::move(handler))) {}

LocalRequests::~LocalRequests() {
    stop();
}

bool LocalRequests::listen(const std::string& path) {
    State& state = *state_;
    // Already listening: the new path is ignored and true is returned.
    if (state.listener.get() >= 0)
        return true;
    state.listener = listenLocal(path);
    if (state.listener.get() < 0)
        return false;
    state.path = path;
    state.listening =
        readable(state.listener.get(), state.owner, [&state] { state.takeConnections(); });
    return true;
}

bool LocalRequests::listening() const {
    return state_->listener.get() >= 0;
}

void LocalRequests::stop() {
    state_->stop();
}

}  // namespace omrivi::platform
