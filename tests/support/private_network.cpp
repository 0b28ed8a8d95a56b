/*
 * Moves the process into new network and mount namespaces, directly when it holds the privilege
 * and otherwise through a user namespace of its own. It then keeps later mounts from reaching the
 * host, binds a generated hosts file over /etc/hosts and raises loopback, in that order. Each step
 * that fails returns its own reason, with errno's text appended by failed.
 */
#include "support/private_network.hpp"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "support/temp_home.hpp"

namespace omrivi::testing {
namespace {

// Reads errno when called, so it must run right after the call that failed.
std::string failed(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool bringLoopbackUp() {
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = probe >= 0 && ::ioctl(probe, SIOCGIFFLAGS, &request) == 0;
    // SIOCSIFFLAGS replaces every flag, so the current ones are read first and IFF_UP is added to
    // them.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(probe, SIOCSIFFLAGS, &request) == 0;
    if (probe >= 0)
        ::close(probe);
    return up;
}

bool writeTo(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.close();
    return out.good();
}

// Without root: a user namespace of our own, where this user is root, and the others in it.
bool unshareAsUser() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    // The setgroups file must say deny before an unprivileged process may write gid_map; each map
    // gives id 0 inside to the caller's own id outside, one id long.
    return ::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) == 0 &&
           writeTo("/proc/self/setgroups", "deny") &&
           writeTo("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           writeTo("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

}  // namespace

std::optional<std::string> enterPrivateNetwork(const std::vector<std::string>& hosts) {
    // The plain call needs privilege; without it the user namespace grants it.
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0 && !unshareAsUser())
        return failed("no namespaces of our own");
    // Nothing mounted here may reach the machine's own mount table.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("the mounts stay shared");
    std::string names = "127.0.0.1 localhost";
    for (const auto& host : hosts)
        names += " " + host;
    // The mount keeps the file's contents after its folder is gone.
    const TempHome folder;
    const std::string file = folder.writeFile("hosts", names + "\n");
    if (::mount(file.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
        return failed("/etc/hosts cannot be replaced");
    if (!bringLoopbackUp())
        return failed("loopback stays down");
    return std::nullopt;
}

}  // namespace omrivi::testing
