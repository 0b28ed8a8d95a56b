#pragma once

// A network of the test program's own, where the outside services' host names lead to local
// stand-ins: the real program, started as a child, reaches them by its built-in addresses, and
// nothing beyond the machine.

#include <optional>
#include <string>
#include <vector>

namespace omrivi::testing {

// Moves this test program into a network and a mount namespace of its own, where only
// loopback exists, is up, and /etc/hosts names each of `hosts` at 127.0.0.1. Every thread and
// child started afterwards is in it. Call it once, before any thread starts (SetUpTestSuite).
// None when it worked; otherwise why not (making namespaces needs root, or user namespaces
// that the system lets everyone make).
std::optional<std::string> enterPrivateNetwork(const std::vector<std::string>& hosts);

}  // namespace omrivi::testing
