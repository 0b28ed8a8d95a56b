#pragma once

// What deserves a desktop notification: a window's used percentage first reaching a threshold
// in its reset period, a window that had reached one coming back reset, and a source that
// first needs the user to sign in again. The decision is a pure function of one source's new
// reading and what the earlier readings left behind (the remembered events), so that it can be
// judged on sequences of readings without a desktop, a clock or a file.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace omrivi::QuotaEvents {

// The thresholds when the user has stored none (or none that reads as a list of them).
inline const std::vector<int> kDefaultThresholds{80, 95};

// Two reset moments closer than this belong to the same period: a reset moment that a source
// reports with a slightly different fraction of a second at every reading stays one period.
// Windows shorter than twice this use half their length instead.
inline constexpr double kSamePeriodSeconds = 600;

// A remembered window whose reset moment passed longer ago than this is forgotten.
inline constexpr double kForgetAfterSeconds = 7 * 24 * 3600;

// At most this many windows are remembered. Beyond it periods that are over go, earliest
// first; a window still in its period never goes, and a window that finds no place is neither
// remembered nor announced until one frees (it would otherwise be announced at every refresh).
inline constexpr std::size_t kMaxRememberedWindows = 256;

// One window of a source's bucket as a reading gave it.
struct WindowReading {
    std::string bucket;  // the bucket key ("codex", "gemini:claude-and-gpt-models", "claude")
    std::string window;  // the window within the bucket: its length in minutes, else its slot
    int used = 0;        // whole percent, 0..100
    std::optional<double> resetsAt;  // seconds since 1970
    std::optional<std::int64_t> minutes;

    bool operator==(const WindowReading&) const = default;
};

// The outcome of one refresh of one source key.
struct SourceReading {
    std::string source;  // "codex", "gemini" or "claude:<account id>"
    // The refresh succeeded and its figures are current; only then do the windows count.
    bool fresh = false;
    std::optional<std::string> failure;          // Hungarian, as the reader raised it
    std::optional<std::string> recoveryCommand;  // what the user runs to repair it
    std::vector<WindowReading> windows;
    bool signInNeeded = false;  // the failure asks the user to sign in again
};

// A window that reached at least one threshold in the period ending at `resetsAt`.
struct RememberedWindow {
    std::string source;
    std::string bucket;
    std::string window;
    std::optional<double> resetsAt;
    std::vector<int> reached;  // thresholds reached in this period, ascending

    bool operator==(const RememberedWindow&) const = default;
};

// What the earlier readings left behind; it survives restarts in a small file.
struct Remembered {
    // Sources whose first reading has been judged. The first reading of any other source
    // (after an install, after losing the file, of a new account) only records its windows.
    std::set<std::string> sources;
    // Sources whose need to sign in was announced and that have not succeeded since.
    std::set<std::string> signIn;
    std::vector<RememberedWindow> windows;

    bool operator==(const Remembered&) const = default;
};

enum class Kind { runningLow, reset, signIn };

struct Event {
    Kind kind = Kind::runningLow;
    std::string source;
    // runningLow and reset: the window as read now.
    std::optional<WindowReading> window;
    int threshold = 0;  // runningLow: the highest threshold reached by this reading
    // signIn: the failure and the command that repairs it (empty when the failure's own text
    // names it).
    std::string failure;
    std::string recoveryCommand;

    bool operator==(const Event&) const = default;
};

struct Settings {
    bool enabled = true;                               // off: everything is recorded, nothing sent
    std::vector<int> thresholds = kDefaultThresholds;  // ascending, each 1..100, not empty
};

struct Decision {
    std::vector<Event> announce;
    Remembered remembered;
};

// Judges `reading`, taken at `now` (seconds since 1970), against `remembered`:
// - a fresh window whose period is not over yet announces the highest threshold it reaches
//   when that is above every threshold reached before in the same period (one event
//   however many it passes);
// - a fresh window that reads below the lowest threshold in a later period than the
//   remembered one in which it reached a threshold announces its reset;
// - a failure with a recovery command announces the sign-in once, until a fresh reading;
// - a reading that is not fresh announces nothing about windows, nor does the first reading
//   of a source, nor anything while switched off; all of them are still remembered.
Decision decide(const Remembered& remembered, const SourceReading& reading,
                const Settings& settings, double now);

// The thresholds a stored text names: whole percentages from 1 to 100 separated by spaces
// or commas ("80 95", "80, 95"), sorted, without repeats. None for an empty text or one with
// anything else in it, which counts as absent.
std::optional<std::vector<int>> parseThresholds(std::string_view text);

}  // namespace omrivi::QuotaEvents
