#pragma once

// The poller lock on the event loop: taking it, watching for it to be let go while another
// monitor holds it, claiming it from its holder over the local socket beside it, and, for the
// holder, hearing such claims and handing the lock over when it is ready to. Only Qt Core: the
// headless monitor loads no more of Qt than that.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace omrivi::platform {

class PollerLock;

class PollerSeat {
  public:
    // How long the holder gives a connection to say what it wants.
    static constexpr std::chrono::milliseconds kRequestWait{2000};
    // How often a claim tries again to reach a holder that does not listen (yet).
    static constexpr std::chrono::milliseconds kClaimRetry{100};

    struct Callbacks {
        // Not holding: the lock may have been let go (its holder ended or refused a claim).
        std::function<void()> freed;
        // A claim brought the lock: it is held now.
        std::function<void()> handedOver;
        // Holding, and another monitor claims the lock: call `give` (at most once, later if
        // need be) to hand it over. Without this callback the holder does not listen and every
        // claim finds nobody.
        std::function<void(std::function<void()> give)> claimed;
    };

    // Create on the main thread once the QCoreApplication exists. Throws std::system_error when
    // the lock file cannot be opened in `folder`.
    PollerSeat(const std::string& folder, Callbacks callbacks);
    ~PollerSeat();
    PollerSeat(const PollerSeat&) = delete;
    PollerSeat& operator=(const PollerSeat&) = delete;

    // Takes the lock when nobody holds it. True when held.
    bool take();
    bool held() const;

    // Asks the holder to hand the lock over, trying to reach it for up to `patience`; the
    // answer comes as handedOver (the lock) or freed (the holder went or refused). Waits for
    // that answer as long as the holder keeps the connection.
    void claim(std::chrono::milliseconds patience);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace omrivi::platform
