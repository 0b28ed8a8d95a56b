/*
 * Turns a reading of the monitor's panel snapshot into the one line a bar prints. statusLine first
 * sorts out a monitor that is not running, whose line is a fixed stopped text with a start hint;
 * json format on a running snapshot prints the snapshot whole. Otherwise runningLine reads at most
 * sixteen sources of at most four windows each, picks one, and builds its short text, a tooltip
 * over all sources, its CSS classes and its percentage. render then shapes that Line for waybar,
 * plain text or scripts. A json exception thrown while reading the snapshot yields the
 * corrupt-file stopped line instead.
 */
#include "app/modes/status_line.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "l10n/catalog.hpp"
#include "l10n/pace_text.hpp"
#include "l10n/reset_countdown.hpp"
#include "model/pace.hpp"
#include "records/robot_mood.hpp"
#include "records/text.hpp"

namespace omrivi::app {
namespace {

using nlohmann::json;

// What one line may carry, whatever the snapshot holds.
constexpr std::size_t kMaxFieldBytes = 256;
constexpr std::size_t kMaxSources = 16;
// Caps the windows kept per source; a window that is not an object ends the list there, whereas a
// source that is not an object is skipped and reading goes on.
constexpr std::size_t kMaxWindows = 4;

// Shown as the bar text both when the monitor is not running and when the asked-for source cannot
// be found.
constexpr const char* kStoppedText = "Omrivi —";
constexpr const char* kStartHint =
    "Az Omrivi nem fut. Indítsd el az omrivi vagy az omrivi --headless paranccsal.";

// ---- Text helpers --------------------------------------------------------------------------

std::string bounded(std::string_view text) {
    return boundedUtf8(text, kMaxFieldBytes);
}

// Waybar shows text and tooltip as Pango markup.
std::string markupEscaped(std::string_view text) {
    // Only these three characters are replaced. Each input character is handled once, so the '&'
    // of a produced "&lt;" is never escaped again.
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::optional<std::string> optionalText(const json& entry, const char* member) {
    const auto found = entry.find(member);
    if (found == entry.end() || !found->is_string())
        return std::nullopt;
    return bounded(found->get_ref<const std::string&>());
}

std::optional<double> optionalNumber(const json& entry, const char* member) {
    const auto found = entry.find(member);
    if (found == entry.end() || !found->is_number())
        return std::nullopt;
    // Integer and floating JSON numbers alike come back as double.
    return found->get<double>();
}

std::optional<std::int64_t> optionalInteger(const json& entry, const char* member) {
    const auto found = entry.find(member);
    // Only integer JSON numbers pass: 5.0 is stored as a float and gives none.
    if (found == entry.end() || !found->is_number_integer())
        return std::nullopt;
    return found->get<std::int64_t>();
}

// A percentage as written; none when it is missing or no whole number from 0 to 100.
std::optional<int> optionalPercent(const json& entry, const char* member) {
    const auto found = entry.find(member);
    if (found == entry.end() || !found->is_number_integer())
        return std::nullopt;
    // -1 and 101 give none, as does 34.5 in the check above, so percentText shows "—%" for them.
    const auto value = found->get<std::int64_t>();
    if (value < 0 || value > 100)
        return std::nullopt;
    return static_cast<int>(value);
}

bool flag(const json& entry, const char* member) {
    const auto found = entry.find(member);
    // Only a literal JSON true counts; the string "true" or the number 1 reads as false.
    return found != entry.end() && found->is_boolean() && found->get<bool>();
}

std::string percentText(std::optional<int> used) {
    return used ? std::to_string(*used) + "%" : "—%";
}

// ---- One source ----------------------------------------------------------------------------

struct Window {
    std::string title;
    std::optional<int> used;
    std::optional<double> resetsAt;
    std::optional<std::int64_t> minutes;
};

struct Source {
    std::string key;
    std::string provider;
    std::string title;
    std::optional<std::string> account;
    std::optional<int> used;
    std::optional<int> remaining;
    std::vector<Window> windows;
    bool stale = true;
    bool loading = false;
    std::optional<std::string> failure;
    std::optional<std::string> recoveryCommand;
};

// Fresh data stops being fresh at its "staleAfter" moment even when nothing is rewritten.
bool staleAt(const json& entry, double now) {
    // A set "stale" flag wins. Otherwise a missing staleAfter counts as stale, and with staleAfter
    // 1000 the data is fresh at now 1000 and stale at 1000.5.
    if (flag(entry, "stale"))
        return true;
    const auto after = optionalNumber(entry, "staleAfter");
    return !after || now > *after;
}

Source source(const json& entry, double now) {
    Source result;
    result.key = optionalText(entry, "key").value_or("");
    result.provider = optionalText(entry, "provider").value_or("");
    // An entry without a title is labelled by its key, which may itself be empty.
    result.title = optionalText(entry, "title").value_or(result.key);
    result.account = optionalText(entry, "account");
    result.used = optionalPercent(entry, "used");
    result.remaining = optionalPercent(entry, "remaining");
    result.stale = staleAt(entry, now);
    result.loading = flag(entry, "loading");
    result.failure = optionalText(entry, "failure");
    result.recoveryCommand = optionalText(entry, "recoveryCommand");
    if (const auto windows = entry.find("windows"); windows != entry.end() && windows->is_array())
        for (const auto& window : *windows) {
            if (result.windows.size() == kMaxWindows || !window.is_object())
                break;
            result.windows.push_back(
                {optionalText(window, "title").value_or(""), optionalPercent(window, "used"),
                 optionalNumber(window, "resetsAt"), optionalInteger(window, "minutes")});
        }
    return result;
}

std::vector<Source> sources(const json& snapshot, double now) {
    std::vector<Source> list;
    // at() throws when "sources" is missing; statusLine catches that and shows the corrupt-file
    // line.
    for (const auto& entry : snapshot.at("sources")) {
        if (list.size() == kMaxSources)
            break;
        if (entry.is_object())
            list.push_back(source(entry, now));
    }
    return list;
}

// The source asked for: a key, else the first of a provider; without a wish, the shown one.
const Source* pick(const std::vector<Source>& list, const std::string& shown,
                   const std::optional<std::string>& wish) {
    // An explicit wish is first tried as a key. If wish is "claude" and no key matches, the
    // provider pass below returns the first source whose provider is "claude".
    const std::string wanted = wish.value_or(shown);
    for (const auto& each : list)
        if (each.key == wanted)
            return &each;
    // With no wish only the shown key is accepted, with no provider fallback.
    if (!wish)
        return nullptr;
    for (const auto& each : list)
        if (each.provider == *wish)
            return &each;
    return nullptr;
}

// The window that decides the percentage: the most used one, the first on a tie.
const Window* worstWindow(const Source& source) {
    const Window* worst = nullptr;
    // An unknown usage counts as 0 and the comparison is strict. Windows at 34%, unknown and 80%
    // give the 80% one, and two windows at 80% give the earlier.
    for (const auto& window : source.windows)
        if (!worst || window.used.value_or(0) > worst->used.value_or(0))
            worst = &window;
    return worst;
}

std::string countdown(const Window& window, double now, AppLanguage language) {
    return window.resetsAt ? ResetCountdown::brief(*window.resetsAt, now, language) : "";
}

// How the window is being spent against even spending; empty when it has no pace.
std::string paceLine(const Window& window, double now, AppLanguage language) {
    if (!window.used)
        return "";
    const LimitWindow limits{double(*window.used), window.minutes, window.resetsAt};
    // The seconds since 1970 become a TimePoint cast to its own tick, so any fraction finer than
    // that tick is dropped.
    const TimePoint moment = std::chrono::time_point_cast<TimePoint::duration>(
        std::chrono::sys_time<std::chrono::duration<double>>(std::chrono::duration<double>(now)));
    const auto pace = omrivi::pace(limits, moment);
    // Empty whenever the pace model finds no pace for these limits.
    return pace ? PaceText::inLanguage(omrivi::paceLine(*pace, limits, moment), language) : "";
}

// "GPT 34% · 2h 15m".
std::string shortText(const Source& source, double now, AppLanguage language) {
    // The percentage is the source's own "used", while the countdown comes from its most used
    // window; no countdown is added when that window has no reset moment.
    std::string text = source.title + " " + percentText(source.used);
    if (const Window* worst = worstWindow(source))
        if (const std::string left = countdown(*worst, now, language); !left.empty())
            text += " · " + left;
    return text;
}

std::string statusWord(const Source& source, AppLanguage language) {
    // A loading source says so even when it is also stale.
    if (source.loading)
        return L10n::fixedText("Frissítés…", language);
    return L10n::fixedText(source.stale ? "Nincs friss adat" : "Naprakész", language);
}

// One paragraph per source: its title, account and state, then its windows or its failure.
std::string tooltip(const std::vector<Source>& list, double now, AppLanguage language) {
    std::string text;
    for (const auto& source : list) {
        // Sources are separated by a line feed, with none before the first.
        if (!text.empty())
            text += '\n';
        text += source.title;
        if (source.account)
            text += " (" + *source.account + ")";
        text += " · " + statusWord(source, language);
        for (const auto& window : source.windows) {
            text += "\n  " + window.title + ": " + percentText(window.used);
            if (const std::string left = countdown(window, now, language); !left.empty())
                text += " · " + left;
            if (const std::string pace = paceLine(window, now, language); !pace.empty())
                text += "\n    " + pace;
        }
        if (source.failure)
            text += "\n  " + *source.failure;
        if (source.recoveryCommand)
            text += "\n  " + L10n::fixedText("Parancs", language) + ": " + *source.recoveryCommand;
    }
    return text;
}

std::vector<std::string> classes(const Source& source) {
    std::vector<std::string> list{
        std::string(Mood::rawValue(Mood::resolve(source.remaining, source.stale)))};
    if (source.stale)
        list.emplace_back("stale");
    if (source.failure)
        list.emplace_back("error");
    return list;
}

// ---- Lines ---------------------------------------------------------------------------------

struct Line {
    std::string text;
    std::string tooltip;
    std::vector<std::string> classes;
    std::optional<int> percentage;
};

std::string dumped(const json& value) {
    // No indentation and no forced ASCII; invalid UTF-8 in any string is replaced instead of
    // making dump throw.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string waybar(const Line& line) {
    json object{{"text", markupEscaped(line.text)}, {"tooltip", markupEscaped(line.tooltip)}};
    // A lone class goes out as a plain string, several as an array.
    object["class"] = line.classes.size() == 1 ? json(line.classes[0]) : json(line.classes);
    // Left out when the chosen source's usage is unknown, not sent as zero.
    if (line.percentage)
        object["percentage"] = *line.percentage;
    return dumped(object);
}

std::string render(const Line& line, StatusFormat format) {
    if (format == StatusFormat::waybar)
        return waybar(line);
    if (format == StatusFormat::text)
        return escapedControls(line.text);
    // Scripts that read the whole snapshot get the same three members when there is none.
    json object{{"text", line.text}, {"tooltip", line.tooltip}, {"class", line.classes}};
    return dumped(object);
}

std::string problem(SnapshotReading::Kind kind) {
    switch (kind) {
        case SnapshotReading::Kind::unreadable:
            return "Az Omrivi állapotfájlja nem olvasható.";
        case SnapshotReading::Kind::corrupt:
            return "Az Omrivi állapotfájlja sérült.";
        case SnapshotReading::Kind::unknownVersion:
            return "Az Omrivi állapotfájlja ismeretlen változatú.";
        // Any other kind, such as a monitor that simply is not running, adds no reason above the
        // start hint.
        default:
            return "";
    }
}

Line stoppedLine(SnapshotReading::Kind kind, AppLanguage language) {
    std::string tooltip = L10n::fixedText(kStartHint, language);
    if (const std::string reason = problem(kind); !reason.empty())
        tooltip = L10n::fixedText(reason, language) + "\n" + tooltip;
    return {kStoppedText, tooltip, {"stopped"}, std::nullopt};
}

Line runningLine(const SnapshotReading& reading, const std::optional<std::string>& wish,
                 double now) {
    const auto list = sources(reading.snapshot, now);
    // Throws, and so gives the corrupt-file line, when "shown" is missing or not a string.
    const std::string shown = bounded(reading.snapshot.at("shown").get<std::string>());
    const Source* chosen = pick(list, shown, wish);
    const std::string all = tooltip(list, now, reading.language);
    // A source that cannot be found keeps the stopped text, takes the class "unknown", and names
    // the wanted key (or the shown one) in the tooltip above the paragraphs of every source.
    if (!chosen)
        return {kStoppedText,
                L10n::fixedText("Nincs ilyen forrás.", reading.language) + " " +
                    bounded(wish.value_or(shown)) + "\n" + all,
                {"unknown"},
                std::nullopt};
    // The tooltip covers every source, while the text, classes and percentage come from the chosen
    // one only.
    return {shortText(*chosen, now, reading.language), all, classes(*chosen), chosen->used};
}

}  // namespace

std::optional<StatusFormat> statusFormat(std::string_view word) {
    if (word == "waybar")
        return StatusFormat::waybar;
    if (word == "text")
        return StatusFormat::text;
    if (word == "json")
        return StatusFormat::json;
    return std::nullopt;
}

std::string statusLine(const SnapshotReading& reading, StatusFormat format,
                       const std::optional<std::string>& source, double now) {
    if (reading.kind != SnapshotReading::Kind::running)
        return render(stoppedLine(reading.kind, reading.language), format);
    // Scripts get the running snapshot exactly as read, without the field and count limits applied
    // to the other formats.
    if (format == StatusFormat::json)
        return dumped(reading.snapshot);
    try {
        return render(runningLine(reading, source, now), format);
    } catch (const json::exception&) {
        return render(stoppedLine(SnapshotReading::Kind::corrupt, reading.language), format);
    }
}

}  // namespace omrivi::app
