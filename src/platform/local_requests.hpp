#pragma once

// A listener at a local socket on the event loop, for requests of one line from other
// processes of this user. Each connection may send one line within a given wait; the line
// (without its newline) goes to the handler together with the connection, which is the
// handler's from then on. A connection that sends a longer line, ends before its newline or
// says nothing in time is closed. Nothing waits: every read takes what has arrived, so a peer
// that connects and falls silent holds up neither the loop nor the next connection.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/descriptor.hpp"

namespace omrivi::platform {

class LocalRequests {
  public:
    using Handler = std::function<void(std::string_view line, Descriptor connection)>;

    // Create on the main thread once the QCoreApplication exists. `maxLine`: the longest line
    // taken, its newline not counted.
    LocalRequests(std::size_t maxLine, std::chrono::milliseconds wait, Handler handler);
    // Stops listening (below).
    ~LocalRequests();
    LocalRequests(const LocalRequests&) = delete;
    LocalRequests& operator=(const LocalRequests&) = delete;

    // Listens at `path` (see listenLocal). False when it cannot; errno then tells why.
    bool listen(const std::string& path);
    bool listening() const;
    // Stops listening: the socket file goes and the connections that have not asked yet are
    // closed. The handler may call it.
    void stop();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace omrivi::platform
