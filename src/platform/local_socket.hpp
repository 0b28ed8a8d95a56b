#pragma once

// Local stream sockets (AF_UNIX) between processes of this user: a listener at a path, a
// connection to it, and the connections a listener takes, each from a peer running as this
// user. Every descriptor is non-blocking and closed on exec, so that no tool inherits one.

#include <string>

#include "platform/descriptor.hpp"

namespace omrivi::platform {

// The longest path a local socket can have.
bool fitsLocalSocket(const std::string& path);

// Listens at `path`, replacing a socket file left there by a listener that has gone. None (a
// negative descriptor) when the path is too long or cannot be bound; errno then tells why.
Descriptor listenLocal(const std::string& path);

// Connects to the listener at `path`; none when nobody listens there, errno telling why
// (EAGAIN: it listens, but its queue of connections not yet taken is full).
Descriptor connectLocal(const std::string& path);

// The next connection waiting at `listener`; none when none waits. One from a process of
// another user is closed at once and the next one looked at.
Descriptor acceptLocal(int listener);

}  // namespace omrivi::platform
