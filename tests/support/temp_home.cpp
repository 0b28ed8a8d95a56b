/*
 * Creates a unique folder below the system's temporary folder and removes it, with everything
 * inside, when the TempHome goes out of scope; helpers write files, folders and scripts below it.
 * Free functions build child environments, run shell lines with captured output, watch processes
 * through /proc and find a locale with a comma decimal point. WriteProtected refuses writes to a
 * path for its lifetime, by mode bits or, for the superuser, by the immutable flag.
 */
#include "support/temp_home.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace omrivi::testing {
namespace fs = std::filesystem;

TempHome::TempHome() {
    // mkdtemp replaces the six X's in place and creates the folder with mode 0700; the string's
    // buffer is writable since C++17.
    std::string pattern = (fs::temp_directory_path() / "omrivi-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempHome::~TempHome() {
    std::error_code ignored;
    // Make everything writable again first, so tests may leave read-only folders behind.
    for (auto& entry : fs::recursive_directory_iterator(path_, ignored))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string TempHome::writeFile(const std::string& relative, const std::string& content,
                                int mode) const {
    const fs::path full = fs::path(path_) / relative;
    fs::create_directories(full.parent_path());
    {
        std::ofstream out(full, std::ios::binary | std::ios::trunc);
        out << content;
    }
    ::chmod(full.c_str(), static_cast<mode_t>(mode));
    return full.string();
}

std::vector<std::string> environmentWith(const std::vector<std::string>& replaced,
                                         const std::vector<std::string>& removed) {
    const auto named = [](std::string_view variable, const std::string& name) {
        // Compares only the name part followed by "=", so "PATH=/bin" or a bare "PATH" matches
        // "PATH=..." but not "PATHEXT=...".
        return variable.starts_with(name.substr(0, name.find('=')) + "=");
    };
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        const auto among = [&](const std::vector<std::string>& names) {
            return std::any_of(names.begin(), names.end(),
                               [&](const std::string& name) { return named(variable, name); });
        };
        if (!among(replaced) && !among(removed))
            result.emplace_back(variable);
    }
    // The replacements go last, in their given order, so a name listed twice appears twice.
    result.insert(result.end(), replaced.begin(), replaced.end());
    return result;
}

std::string TempHome::writeFolder(const std::string& relative, int mode) const {
    const fs::path full = fs::path(path_) / relative;
    // Only the last folder gets the mode; parents created on the way keep the defaults.
    fs::create_directories(full);
    ::chmod(full.c_str(), static_cast<mode_t>(mode));
    return full.string();
}

std::string TempHome::writeScript(const std::string& relative, const std::string& content) const {
    return writeFile(relative, content, 0755);
}

std::string TempHome::read(const std::string& relative) const {
    return readFile((fs::path(path_) / relative).string());
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

WriteProtected::WriteProtected(std::string path) : path_(std::move(path)) {
    // The superuser writes regardless of mode bits, so for root only the immutable flag refuses
    // writes.
    works_ = ::geteuid() != 0 ? ::chmod(path_.c_str(), fs::is_directory(path_) ? 0555 : 0444) == 0
                              : setImmutable(true);
}

WriteProtected::~WriteProtected() {
    // Restores 0755 or 0644, not whatever mode the path had before.
    if (::geteuid() != 0)
        ::chmod(path_.c_str(), fs::is_directory(path_) ? 0755 : 0644);
    else
        setImmutable(false);
}

bool WriteProtected::setImmutable(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return done;
}

std::vector<std::string> environmentInHome(const std::string& home,
                                           std::optional<std::string> busAddress,
                                           std::optional<std::string> runtimeFolder) {
    // By default both buses point at a socket path inside the home that nothing here creates, so
    // connections to them fail.
    const std::string bus = busAddress.value_or("unix:path=" + home + "/no-bus");
    std::vector<std::string> replaced{
        "HOME=" + home,
        "XDG_CONFIG_HOME=" + home + "/.config",
        "XDG_DATA_HOME=" + home + "/.local/share",
        "XDG_STATE_HOME=" + home + "/.local/state",
        "DBUS_SESSION_BUS_ADDRESS=" + bus,
        "DBUS_SYSTEM_BUS_ADDRESS=" + bus,
    };
    if (runtimeFolder)
        replaced.push_back("XDG_RUNTIME_DIR=" + *runtimeFolder);
    return environmentWith(replaced);
}

CommandResult runWithHome(const std::string& home, const std::string& commandLine) {
    // The output files live in a scratch folder that is removed on return, after both have been
    // read.
    TempHome scratch;
    const std::string out = scratch.path() + "/out", err = scratch.path() + "/err";
    const std::string line = "HOME=" + shellQuote(home) + " " + commandLine + " >" +
                             shellQuote(out) + " 2>" + shellQuote(err) + " </dev/null";
    const int raw = std::system(line.c_str());
    CommandResult result;
    // A shell ended by a signal, or a system call that could not run it, gives -1.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = readFile(out);
    result.err = readFile(err);
    return result;
}

bool processAlive(pid_t pid) {
    if (::kill(pid, 0) != 0)
        return false;
    // A zombie still answers kill(0); its state letter in /proc says it is gone.
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name in parentheses may itself hold spaces or parentheses, so the last ')' is
    // taken; the state letter follows it after one space, as in "42 (sleep) Z 1". A stat that
    // cannot be read or is too short counts as alive.
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

bool goneWithin(pid_t pid, double seconds) {
    // Polls every 10 milliseconds: the default 5 seconds gives 500 checks plus the final one.
    for (int waited = 0; waited < seconds * 100; ++waited) {
        if (!processAlive(pid))
            return true;
        ::usleep(10000);
    }
    return !processAlive(pid);
}

std::optional<std::string> commaDecimalLocale() {
    static const std::optional<std::string> name = []() -> std::optional<std::string> {
        const char* wanted = "hu_HU.UTF-8";
        // The current name is copied because the next setlocale may overwrite the text it points
        // to; restoring it leaves LC_NUMERIC as it was.
        const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
        const bool installed = std::setlocale(LC_NUMERIC, wanted) != nullptr;
        std::setlocale(LC_NUMERIC, previous.c_str());
        if (installed)
            return wanted;
        // Static, so the compiled locale and LOCPATH's folder last until the program ends.
        static const TempHome folder;
        const std::string command = "localedef -i hu_HU -f UTF-8 " +
                                    shellQuote(folder.path() + "/" + wanted) + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return std::nullopt;
        ::setenv("LOCPATH", folder.path().c_str(), 1);
        return wanted;
    }();
    return name;
}

}  // namespace omrivi::testing
