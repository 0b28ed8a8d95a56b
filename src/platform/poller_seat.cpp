/*
 * Puts the PollerLock on the Qt event loop through one State object that every handler captures.
 * The holder listens on the socket beside the lock and keeps each claim connection under a number
 * until the claimed callback calls give. A claiming monitor connects, retrying on a timer until
 * its deadline, sends one line and waits for an answer, which receive() turns into either the lock
 * or freed. The lock file closing, as seen through inotify, also reports freed to a monitor that
 * does not hold the lock.
 */
#include "platform/poller_seat.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <QTimer>
#include <cerrno>
#include <map>
#include <string_view>

#include "platform/local_requests.hpp"
#include "platform/local_socket.hpp"
#include "platform/loop_handles.hpp"
#include "platform/poller_lock.hpp"

namespace omrivi::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kClaim = "claim";
constexpr std::size_t kMaxRequest = 64;

// Whether the descriptor has nothing to read yet (a wake-up without data).
bool nothingYet(int descriptor) {
    char byte = 0;
    return ::recv(descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 &&
           (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

}  // namespace

struct PollerSeat::State {
    State(const std::string& folder, Callbacks given)
        : lock(folder),
          callbacks(std::move(given)),
          requests(kMaxRequest, kRequestWait, [this](std::string_view line, Descriptor connection) {
              claimed(line, std::move(connection));
          }) {
        // Without this watch, a monitor that is standing by hears of a release only through a
        // claim's answer.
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
        if (callbacks.claimed)
            requests.listen(lock.socketPath());
    }

    void stopListening() {
        requests.stop();
        claims.clear();
    }

    // Claimed: the connection waits for the lock as long as the holder needs.
    void claimed(std::string_view line, Descriptor connection) {
        if (line != kClaim || !lock.held())
            return;
        // Numbers start at 1 and only grow, so a late give cannot pick up another claim's
        // connection.
        const int id = ++lastClaim;
        claims[id] = std::move(connection);
        // alive dies with State, so a give called after State is destroyed finds the weak pointer
        // expired and does nothing.
        callbacks.claimed([this, id, alive = std::weak_ptr<int>(alive)] {
            if (!alive.expired())
                give(id);
        });
    }

    void give(int id) {
        const auto found = claims.find(id);
        if (found == claims.end() || !lock.held())
            return;
        // Moved out before stopListening clears claims, which would otherwise close this
        // connection.
        const Descriptor connection = std::move(found->second);
        // No claim may reach this monitor once the lock has gone.
        stopListening();
        lock.handOver(connection.get());
    }

    void connectClaim() {
        if (lock.held())
            return;
        Descriptor connection = connectLocal(lock.socketPath());
        if (connection.get() < 0) {
            // Example: with a patience of 1000 ms the claim retries about every 100 ms, about ten
            // times, and after that it ends without calling either callback.
            if (Clock::now() < claimDeadline)
                claimRetry.start(kClaimRetry);
            return;
        }
        const std::string request = std::string(kClaim) + "\n";
        if (::send(connection.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size()))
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
        // Once the lock has arrived, this monitor is the holder and listens for claims itself.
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
    LocalRequests requests;
    std::map<int, Descriptor> claims;  // the connections of claims not answered yet
    int lastClaim = 0;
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
    // A claim that is still waiting for its answer is not started a second time.
    if (state_->claim.get() >= 0)
        return;
    state_->claimDeadline = Clock::now() + patience;
    state_->connectClaim();
}

}  // namespace omrivi::platform
