// `omrivi --history [--source KEY] [--days N] [--format csv|json]`: the stored usage history
// for scripts and spreadsheets, one run of identical readings a row, read from the monitor's
// database without the toolkit. It changes nothing there but, for a file of an earlier
// version, the schema.

#include <charconv>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/modes/cli_options.hpp"
#include "app/modes/cli_output.hpp"
#include "app/modes/modes.hpp"
#include "platform/history_store.hpp"

namespace omrivi::app {
namespace {

using nlohmann::json;

// More than anything is kept, so that any longer span asks for everything.
constexpr int kMostDays = 36500;

enum class HistoryFormat { csv, json };

struct HistoryOptions {
    HistoryFormat format = HistoryFormat::csv;
    std::optional<std::string> source;
    std::optional<int> days;  // none: everything kept
};

std::optional<int> dayCount(const std::string& word) {
    int days = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), days);
    if (error != std::errc() || end != word.data() + word.size() || days < 1 || days > kMostDays)
        return std::nullopt;
    return days;
}

std::optional<HistoryOptions> parse(const std::vector<std::string>& arguments) {
    HistoryOptions options;
    bool missing = false;
    if (const auto format = optionValue(arguments, "--format", missing)) {
        if (*format == "json")
            options.format = HistoryFormat::json;
        else if (*format != "csv")
            return std::nullopt;
    }
    if (const auto days = optionValue(arguments, "--days", missing)) {
        options.days = dayCount(*days);
        if (!options.days)
            return std::nullopt;
    }
    options.source = optionValue(arguments, "--source", missing);
    if (missing)
        return std::nullopt;
    return options;
}

double secondsSince1970(TimePoint moment) {
    return std::chrono::duration<double>(moment.time_since_epoch()).count();
}

// 2026-03-01T14:05:09Z.
std::string isoMoment(double seconds) {
    const auto whole = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (!::gmtime_r(&whole, &parts))
        return {};
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return std::string(text, length);
}

// The shortest text that reads back as the same number: 34, 25.46.
std::string number(double value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string();
}

const char* windowName(int slot) {
    return slot == 0 ? "primary" : "secondary";
}

// A field as RFC 4180 wants it: quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// A text cell that a spreadsheet will not run as a formula: one that starts like a formula
// (=, +, -, @, a tab or a carriage return) gets a leading apostrophe, which spreadsheets show
// as text and hide, and the rest of the value reads as it came.
std::string csvText(const std::string& text) {
    const bool formulaLike =
        !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    return csvField(formulaLike ? "'" + text : text);
}

void printCsv(const std::vector<platform::HistoryEntry>& entries) {
    printResultLine("source,bucket,window,minutes,from,to,used,resets_at");
    for (const auto& entry : entries) {
        const auto& series = entry.series;
        std::string line = csvText(series.source) + "," + csvText(series.bucket) + "," +
                           windowName(series.slot) + ",";
        if (series.minutes)
            line += std::to_string(*series.minutes);
        line += "," + isoMoment(secondsSince1970(entry.from)) + "," +
                isoMoment(secondsSince1970(entry.to)) + "," + number(entry.usedPercent) + ",";
        if (entry.resetsAt)
            line += isoMoment(*entry.resetsAt);
        printResultLine(line);
    }
}

void printJson(const std::vector<platform::HistoryEntry>& entries) {
    json list = json::array();
    for (const auto& entry : entries) {
        const auto& series = entry.series;
        list.push_back({{"source", series.source},
                        {"bucket", series.bucket},
                        {"window", windowName(series.slot)},
                        {"minutes", series.minutes ? json(*series.minutes) : json(nullptr)},
                        {"from", secondsSince1970(entry.from)},
                        {"to", secondsSince1970(entry.to)},
                        {"used", entry.usedPercent},
                        {"resetsAt", entry.resetsAt ? json(*entry.resetsAt) : json(nullptr)}});
    }
    printResultLine(list.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace

int runHistory(const ModeRequest& request) {
    const auto options = parse(request.arguments);
    if (!options) {
        printErrorLine("--history",
                       "használat: omrivi --history [--source KULCS] [--days N] "
                       "[--format csv|json]");
        return 2;
    }
    platform::HistoryQuery query;
    query.source = options->source;
    if (options->days)
        query.since = std::chrono::system_clock::now() - std::chrono::days(*options->days);
    try {
        platform::HistoryStore store(platform::HistoryStore::standardPath(),
                                     platform::HistoryStore::Access::reader);
        const auto entries = store.entries(query);
        if (options->format == HistoryFormat::json)
            printJson(entries);
        else
            printCsv(entries);
        return 0;
    } catch (const platform::HistoryError& error) {
        printErrorLine("--history", error.what());
        return 1;
    }
}

}  // namespace omrivi::app
