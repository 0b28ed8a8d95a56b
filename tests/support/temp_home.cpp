#include "support/temp_home.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace omrivi::testing {
namespace fs = std::filesystem;

TempHome::TempHome() {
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

CommandResult runWithHome(const std::string& home, const std::string& commandLine) {
    TempHome scratch;
    const std::string out = scratch.path() + "/out", err = scratch.path() + "/err";
    const std::string line = "HOME=" + shellQuote(home) + " " + commandLine + " >" +
                             shellQuote(out) + " 2>" + shellQuote(err) + " </dev/null";
    const int raw = std::system(line.c_str());
    CommandResult result;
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
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

bool goneWithin(pid_t pid, double seconds) {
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
        const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
        const bool installed = std::setlocale(LC_NUMERIC, wanted) != nullptr;
        std::setlocale(LC_NUMERIC, previous.c_str());
        if (installed)
            return wanted;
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
