#pragma once

// What each mode of the command line is for, in the mode table's order: the one text from
// which `omrivi --help` and the manual page (built by omrivi_manual_page) are both made, so the
// two cannot tell different stories. The mode table checks at compile time that its options
// are these, in this order.
//
// `arguments` is written as the usage line shows it: option words start with "--", words in
// capitals (FILE, KEY, N) stand for a value, and a list of values is joined by "|". `summary`
// is the --help text, one line of at most 54 characters a line feed. `manual` is the manual
// page's paragraph, in scdoc markup (*bold*, _underlined_).

#include <array>
#include <string_view>

namespace omrivi::app {

struct ModeUsage {
    std::string_view option;
    std::string_view arguments;
    std::string_view summary;
    std::string_view manual;
};

inline constexpr std::array kModeUsage{
    ModeUsage{
        "--self-test", "", "run the built-in self-check and print one PASS line per group",
        "Runs the built-in self-check: fixed assertions about the text catalog, the countdowns, "
        "the three decoders, the robot's moods, the Claude accounts and the model, on fixtures "
        "in memory and in a temporary folder, with no network, credentials or tools. Prints five "
        "lines that start with *PASS*; at the first assertion that fails it names it on standard "
        "error and exits with status 1. The stored language is put back and the temporary "
        "folder removed however the check ends."},
    ModeUsage{
        "--panel-preview", "FILE [--error]",
        "render the panel to a PNG file (--error: with a failure)",
        "Renders the panel over sample data (a business Codex account, a company and a personal "
        "Claude account, Gemini with two quota groups) to the PNG file _FILE_, 2008 pixels wide, "
        "in the stored language, display mode and interval. With *--error* the Gemini card shows "
        "its sign-in failure. Needs no display."},
    ModeUsage{"--icon-preview", "FILE", "render the tray icon sheet to a PNG file",
              "Renders the tray icon's sample sheet, the robot in its moods at two sizes on a "
              "light and a dark band, to the PNG file _FILE_ (1440 by 480 pixels). Needs no "
              "display."},
    ModeUsage{
        "--history-preview", "FILE [--source KEY]",
        "render a source's history window over a sample week",
        "Renders the history window of a sample source over a sample week to the PNG file "
        "_FILE_, 1280 pixels wide: the personal Claude account, or the source that *--source* "
        "names. Needs no display."},
    ModeUsage{"--probe-claude", "", "fetch every Claude account once and print it as JSON",
              "Fetches every Claude account once and prints, for each, its label and its "
              "buckets as one line of compact JSON."},
    ModeUsage{"--probe-gemini", "", "fetch the Gemini quota once and print it as JSON",
              "Runs the *agy* tool once and prints the Gemini quota as one line of compact "
              "JSON."},
    ModeUsage{"--probe", "", "fetch the Codex quota once and print it as JSON",
              "Runs *codex app-server* once and prints the account's label, then its rate "
              "limits as one line of compact JSON."},
    ModeUsage{"--status", "[--format waybar|text|json] [--source KEY] [--follow]",
              "print the running monitor's quota as one status-bar line\n"
              "(--follow: a new line on every change and every minute)",
              "Prints the running monitor's quota as one line for a status bar, read from "
              "_panel.json_; it never asks a source itself. When no monitor runs the line says so "
              "(text *Omrivi —*, class *stopped*) and the status is still 0. See *STATUS LINE*."},
    ModeUsage{"--history", "[--source KEY] [--days N] [--format csv|json]",
              "print the stored usage history, one run of identical\n"
              "readings a row (default: every source, all 90 days, CSV)",
              "Prints the stored usage history, one run of identical readings a row, oldest first "
              "within each window. No history yet is an empty list with status 0. See *HISTORY*."},
    ModeUsage{"--help", "", "print this text", "Prints the usage text."},
    ModeUsage{"--version", "", "print the version", "Prints *omrivi* and the version."},
    ModeUsage{
        "--headless", "", "keep status.json and panel.json up to date, without a window",
        "The monitor without a window or tray: keeps refreshing, rewriting _status.json_ and "
        "_panel.json_ and keeping the usage history until SIGINT, SIGTERM, SIGHUP or SIGQUIT. "
        "While another monitor of the user polls, it stands by. The systemd user unit "
        "*omrivi.service* runs it."},
};

}  // namespace omrivi::app
