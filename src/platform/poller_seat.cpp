#include "platform/poller_seat.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <map>
#include <string_view>

#include "platform/local_socket.hpp"
#include "platform/poller_lock.hpp"

namespace omrivi::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kClaim = "claim\n";
constexpr std::size_t kMaxRequest = 64;

// A notifier or timer may be the one whose signal is running: it goes once control is back in
// the loop, a notifier silenced at once. Each has a parent that deletes it at the latest, should
// the loop never run again.
struct LaterDeleter {
    void operator()(QSocketNotifier* notifier) const {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    void operator()(QTimer* timer) const {
        timer->stop();
        timer->deleteLater();
    }
};
using Notifier = std::unique_ptr<QSocketNotifier, LaterDeleter>;
using Timer = std::unique_ptr<QTimer, LaterDeleter>;

template <typename Handler>
Notifier readable(int descriptor, QObject& parent, Handler handler) {
    Notifier notifier(new QSocketNotifier(descriptor, QSocketNotifier::Read, &parent));
    QObject::connect(notifier.get(), &QSocketNotifier::activated, handler);
    return notifier;
}

// Whether the descriptor has nothing to read yet (a wake-up without data).
bool nothingYet(int descriptor) {
    char byte = 0;
    return ::recv(descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 &&
           (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

}  // namespace

struct PollerSeat::State {
    // A connection at the listener, until it has said what it wants and been answered.
    struct Request {
        Descriptor connection;
        Notifier notifier;
        Timer patience;
        std::string bytes;
    };

    State(const std::string& folder, Callbacks given) : lock(folder), callbacks(std::move(given)) {
        if (lock.changes() >= 0)
            watch = readable(lock.changes(), owner, [this] { lockFileClosed(); });
        claimRetry.setSingleShot(true);
        QObject::connect(&claimRetry, &QTimer::timeout, [this] { connectClaim(); });
    }

    ~State() { stopListening(); }

    void lockFileClosed() {
        lock.drainChanges();
        if (!lock.held() && callbacks.freed)
            callbacks.freed();
    }

    // The holder listens only when it may hand the lock over.
    void listen() {
        if (!callbacks.claimed || listener.get() >= 0)
            return;
        listener = listenLocal(lock.socketPath());
        if (listener.get() >= 0)
            listening = readable(listener.get(), owner, [this] { takeConnections(); });
    }

    void stopListening() {
        if (listener.get() < 0)
            return;
        listening.reset();
        listener.reset();
        ::unlink(lock.socketPath().c_str());
        requests.clear();
    }

    void takeConnections() {
        for (Descriptor connection = acceptLocal(listener.get()); connection.get() >= 0;
             connection = acceptLocal(listener.get()))
            addRequest(std::move(connection));
    }

    void addRequest(Descriptor connection) {
        const int id = ++lastRequest;
        Request& request = requests[id];
        request.connection = std::move(connection);
        request.notifier =
            readable(request.connection.get(), owner, [this, id] { readRequest(id); });
        request.patience.reset(new QTimer(&owner));
        request.patience->setSingleShot(true);
        QObject::connect(request.patience.get(), &QTimer::timeout, [this, id] { drop(id); });
        request.patience->start(kRequestWait);
    }

    void readRequest(int id) {
        Request& request = requests.at(id);
        char bytes[kMaxRequest];
        const auto count = ::read(request.connection.get(), bytes, sizeof bytes);
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (count <= 0)
            return drop(id);
        request.bytes.append(bytes, static_cast<std::size_t>(count));
        if (request.bytes.find('\n') == std::string::npos) {
            if (request.bytes.size() > kMaxRequest)
                drop(id);
            return;
        }
        if (request.bytes != kClaim || !lock.held())
            return drop(id);
        // Claimed: the connection waits for the lock as long as the holder needs.
        request.notifier.reset();
        request.patience.reset();
        callbacks.claimed([this, id, alive = std::weak_ptr<int>(alive)] {
            if (!alive.expired())
                give(id);
        });
    }

    void give(int id) {
        const auto found = requests.find(id);
        if (found == requests.end() || !lock.held())
            return;
        const Descriptor connection = std::move(found->second.connection);
        // No claim may reach this monitor once the lock has gone.
        stopListening();
        lock.handOver(connection.get());
    }

    void drop(int id) { requests.erase(id); }

    void connectClaim() {
        if (lock.held())
            return;
        Descriptor connection = connectLocal(lock.socketPath());
        if (connection.get() < 0) {
            if (Clock::now() < claimDeadline)
                claimRetry.start(kClaimRetry);
            return;
        }
        if (::send(connection.get(), kClaim.data(), kClaim.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(kClaim.size()))
            return;
        claim = std::move(connection);
        claimAnswer = readable(claim.get(), owner, [this] { claimAnswered(); });
    }

    void claimAnswered() {
        if (nothingYet(claim.get()))
            return;
        const bool received = lock.receive(claim.get());
        claimAnswer.reset();
        claim.reset();
        if (received) {
            listen();
            if (callbacks.handedOver)
                callbacks.handedOver();
        } else if (callbacks.freed) {
            callbacks.freed();
        }
    }

    // Declared first, so that it goes last: it deletes what was left to the loop.
    QObject owner;
    PollerLock lock;
    Callbacks callbacks;
    Notifier watch;
    Descriptor listener;
    Notifier listening;
    std::map<int, Request> requests;
    int lastRequest = 0;
    Descriptor claim;
    Notifier claimAnswer;
    QTimer claimRetry;
    Clock::time_point claimDeadline;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

PollerSeat::PollerSeat(const std::string& folder, Callbacks callbacks)
    : state_(std::make_unique<State>(folder, std::move(callbacks))) {}

PollerSeat::~PollerSeat() = default;

bool PollerSeat::take() {
    if (!state_->lock.take())
        return false;
    state_->listen();
    return true;
}

bool PollerSeat::held() const {
    return state_->lock.held();
}

void PollerSeat::claim(std::chrono::milliseconds patience) {
    if (state_->claim.get() >= 0)
        return;
    state_->claimDeadline = Clock::now() + patience;
    state_->connectClaim();
}

}  // namespace omrivi::platform
