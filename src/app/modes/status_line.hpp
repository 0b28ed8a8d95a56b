#pragma once

// The status-bar line of `omrivi --status`: what the running monitor's panel snapshot says,
// in one line for waybar, for plain-text bars (tmux, polybar, i3blocks) or for scripts.

#include <optional>
#include <string>
#include <string_view>

#include "app/modes/status_snapshot.hpp"

namespace omrivi::app {

enum class StatusFormat { waybar, text, json };

// "waybar", "text" or "json"; none for any other word.
std::optional<StatusFormat> statusFormat(std::string_view word);

// The line to print (without its line feed) for `reading` at `now` (seconds since 1970).
// `source` picks a source other than the shown one: a source key, or a provider name.
std::string statusLine(const SnapshotReading& reading, StatusFormat format,
                       const std::optional<std::string>& source, double now);

}  // namespace omrivi::app
