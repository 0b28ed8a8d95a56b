/*
 * Finds the user's home, the freedesktop base folders with the program's own folders below them,
 * the running executable's path and the version string. Each folder function builds on
 * xdgBaseDirectory, which falls back to homeDirectory. When HOME is unset and the password lookup
 * also fails, only the suffix is left, for example "/.config".
 */
#include "platform/paths.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/version.hpp"

namespace omrivi::platform {

std::string homeDirectory() {
    // An empty HOME counts as unset, the same as a missing one.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    std::vector<char> scratch(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r can return 0 and still leave found null when no entry exists for the uid, so both
    // are checked.
    if (::getpwuid_r(::getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    return {};
}

std::string xdgBaseDirectory(const char* variable, const char* underHome) {
    const char* value = std::getenv(variable);
    return (value && value[0] == '/') ? std::string(value) : homeDirectory() + underHome;
}

std::string configHomeDirectory() {
    return xdgBaseDirectory("XDG_CONFIG_HOME", "/.config");
}

std::string applicationSupportDirectory() {
    return xdgBaseDirectory("XDG_DATA_HOME", "/.local/share") + "/Omrivi";
}

std::string stateDirectory() {
    return xdgBaseDirectory("XDG_STATE_HOME", "/.local/state") + "/Omrivi";
}

std::string preferencesFilePath() {
    return configHomeDirectory() + "/Omrivi/Omrivi.conf";
}

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string executablePath() {
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink adds no terminator and cuts the result off silently, so a result that fills the
    // whole buffer may be cut and gives empty.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size())
        return {};
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

const char* applicationVersion() {
    return kVersion;
}

}  // namespace omrivi::platform
