// Start at login through the freedesktop autostart folder.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "platform/file_io.hpp"
#include "platform/login_item.hpp"
#include "platform/paths.hpp"

namespace omrivi::platform {
namespace {

// Every method reaches the entry through path(), so a changed name leaves entries written under
// the old one behind.
constexpr const char* kFileName = "omrivi.desktop";
// Upper bound handed to readRegularFile when status and declinedByUser read the entry back.
constexpr std::size_t kMaxEntryBytes = 65536;

// Used only when the options give no directory of their own.
std::string autostartDirectory() {
    return configHomeDirectory() + "/autostart";
}

// The Exec value of a desktop entry naming one program: the path in double quotes with the
// quoting rules of the Exec key, then the escapes of a string value.
std::string execValue(const std::string& program) {
    std::string quoted = "\"";
    // First pass applies the Exec-key quoting: a backslash goes before each double quote,
    // backquote, dollar sign and backslash, and each percent sign is doubled.
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // Second pass applies the string-value escapes to the whole quoted text, so each backslash
    // added above becomes two; for example /a$b%c gives "/a\$b%%c" and then "/a\\$b%%c".
    std::string value;
    for (char c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '\n')
            value += "\\n";
        else if (c == '\t')
            value += "\\t";
        else if (c == '\r')
            value += "\\r";
        else
            value += c;
    }
    return value;
}

// Backslash-s, -n, -t and -r become their characters, and any other escaped character is kept
// without its backslash, so a doubled backslash gives one; a backslash at the very end stays as it
// is.
std::string unescapeString(std::string_view value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's':
                text += ' ';
                break;
            case 'n':
                text += '\n';
                break;
            case 't':
                text += '\t';
                break;
            case 'r':
                text += '\r';
                break;
            default:
                text += value[i];
        }
    }
    return text;
}

// The program that an Exec command line starts: its first argument, unquoted.
std::string execProgram(std::string_view value) {
    // Undoes execValue in reverse order: string escapes first, then the Exec quoting, then the
    // percent doubling. A value that is empty or only spaces gives an empty program.
    const std::string line = unescapeString(value);
    std::string program;
    std::size_t i = line.find_first_not_of(' ');
    if (i == std::string::npos)
        return {};
    // Inside quotes a backslash takes the next character literally; an unclosed quote runs to the
    // end of the line.
    if (line[i] == '"') {
        for (++i; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size())
                ++i;
            program += line[i];
        }
    } else {
        // An unquoted program runs to the first space, with no quoting removed.
        for (; i < line.size() && line[i] != ' '; ++i)
            program += line[i];
    }
    std::string unpercented;
    // Each "%%" collapses to one "%", and a lone one is kept: "a%%%b" gives "a%%b".
    for (std::size_t j = 0; j < program.size(); ++j) {
        unpercented += program[j];
        if (program[j] == '%' && j + 1 < program.size() && program[j + 1] == '%')
            ++j;
    }
    return unpercented;
}

// Only the two keys that status and declinedByUser look at.
struct DesktopEntry {
    bool hidden = false;
    std::string exec;
};

DesktopEntry parseEntry(const std::string& contents) {
    DesktopEntry entry;
    std::istringstream lines(contents);
    bool inMainGroup = false;
    for (std::string line; std::getline(lines, line);) {
        // Dropping a trailing carriage return lets files with CRLF line ends parse the same.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // Any other group header ends the main group, so keys in later groups are ignored.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inMainGroup || equals == std::string::npos)
            continue;
        // Spaces before the equals sign and after it are trimmed. A repeated key keeps its last
        // value, and Hidden counts only when its value is exactly "true".
        std::string key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        std::string value = line.substr(equals + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (key == "Hidden")
            entry.hidden = value == "true";
        if (key == "Exec")
            entry.exec = value;
    }
    return entry;
}

class AutostartLoginItem : public LoginItem {
  public:
    explicit AutostartLoginItem(AutostartOptions options) : options_(std::move(options)) {}

    // Enabled needs a readable entry that is not hidden and whose Exec program is an executable
    // file; that program is not compared with executable(). An unknown own path gives notFound
    // before the file is read.
    LoginStatus status() const override {
        if (executable().empty())
            return LoginStatus::notFound;
        const auto contents = readRegularFile(path(), kMaxEntryBytes);
        if (!contents)
            return LoginStatus::notRegistered;
        const DesktopEntry entry = parseEntry(*contents);
        if (entry.hidden || !isExecutableFile(execProgram(entry.exec)))
            return LoginStatus::notRegistered;
        return LoginStatus::enabled;
    }

    void enable() override {
        const std::string program = executable();
        if (program.empty())
            throw std::runtime_error("az Omrivi programfájlja nem található");
        // create_directories does not treat a folder that already exists as an error.
        std::error_code error;
        std::filesystem::create_directories(directory(), error);
        if (error)
            throw std::system_error(error, directory());
        // Exec is built with execValue, so execProgram in status reads back the same program path.
        replaceFile(path(),
                    "[Desktop Entry]\n"
                    "Type=Application\n"
                    "Name=Omrivi\n"
                    "Comment=Quota monitor for Claude, Codex and Gemini\n"
                    "Exec=" +
                        execValue(program) +
                        "\n"
                        "Terminal=false\n"
                        "X-GNOME-Autostart-enabled=true\n",
                    0644, AtLink::replaceLink);
    }

    // A missing or unreadable entry counts as not declined; only Hidden=true in the main group
    // counts.
    bool declinedByUser() const override {
        const auto contents = readRegularFile(path(), kMaxEntryBytes);
        return contents && parseEntry(*contents).hidden;
    }

    // A missing file (ENOENT) is taken as already disabled, and any other unlink error is thrown
    // with the path. The file is removed even when it holds Hidden=true.
    void disable() override {
        if (::unlink(path().c_str()) != 0 && errno != ENOENT)
            throw std::system_error(errno, std::system_category(), path());
    }

  private:
    std::string directory() const {
        // An empty directory in the options means the default autostart folder.
        return options_.directory.empty() ? autostartDirectory() : options_.directory;
    }
    std::string path() const { return directory() + "/" + kFileName; }
    // An executable given in the options wins over executablePath(); an empty result makes status
    // report notFound and enable throw.
    std::string executable() const {
        return options_.executable ? *options_.executable : executablePath();
    }

    AutostartOptions options_;
};

}  // namespace

std::unique_ptr<LoginItem> makeAutostartLoginItem(AutostartOptions options) {
    return std::make_unique<AutostartLoginItem>(std::move(options));
}

}  // namespace omrivi::platform
