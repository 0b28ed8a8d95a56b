#pragma once

// A temporary home directory for tests, with helpers to write files and fake tool scripts.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace omrivi::testing {

class TempHome {
  public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return path_; }
    // Writes `content` to a path below the home, creating folders; returns the full path.
    std::string writeFile(const std::string& relative, const std::string& content,
                          int mode = 0644) const;
    // Makes a folder below the home with `mode`; returns its full path.
    std::string writeFolder(const std::string& relative, int mode = 0755) const;
    // Writes an executable script (content starts with its #! line).
    std::string writeScript(const std::string& relative, const std::string& content) const;
    std::string read(const std::string& relative) const;

  private:
    std::string path_;
};

// Makes a file or folder refuse writes while it lives: by its permissions, or for the
// superuser, who writes anyway, by the immutable flag.
class WriteProtected {
  public:
    explicit WriteProtected(std::string path);
    ~WriteProtected();
    WriteProtected(const WriteProtected&) = delete;
    WriteProtected& operator=(const WriteProtected&) = delete;

    // False where the file system cannot refuse writes.
    bool works() const { return works_; }

  private:
    bool setImmutable(bool on);

    std::string path_;
    bool works_ = false;
};

struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};

// The test program's own environment with every per-user location (the home, configuration,
// data, state) inside `home`, both message buses at `busAddress` (by default a socket that
// does not exist) and, when given, the runtime folder at `runtimeFolder`, so that a child never
// reaches the desktop (or the monitors) of the user who runs the tests.
std::vector<std::string> environmentInHome(const std::string& home,
                                           std::optional<std::string> busAddress = std::nullopt,
                                           std::optional<std::string> runtimeFolder = std::nullopt);

// Runs a shell command line with HOME set to `home`; captures both output streams.
CommandResult runWithHome(const std::string& home, const std::string& commandLine);

// This process's environment with the variables of `replaced` ("NAME=value") in place of its
// own, and without those `removed` names.
std::vector<std::string> environmentWith(const std::vector<std::string>& replaced,
                                         const std::vector<std::string>& removed = {});

// Quotes a text for a POSIX shell.
std::string shellQuote(const std::string& text);

// Whether a process with that id exists (zombies count as gone).
bool processAlive(pid_t pid);

// Whether the process is gone within `seconds` (a signalled process dies asynchronously).
bool goneWithin(pid_t pid, double seconds = 5);

// The name of a Hungarian locale, whose decimal point is a comma, for setlocale: the system's
// own when it has one, else one compiled with localedef into a folder of this process (found
// through LOCPATH); none when neither can be had.
std::optional<std::string> commaDecimalLocale();

// Reads a small text file; empty when missing.
std::string readFile(const std::string& path);

}  // namespace omrivi::testing
