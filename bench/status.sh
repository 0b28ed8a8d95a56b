#!/usr/bin/env bash
# The status-bar line as a bar runs it:
#   - `omrivi --status` (waybar, text, and with no monitor running) as whole processes beside
#     `omrivi --version`, runs alternating, medians;
#   - the CPU time and wake-ups of `omrivi --status --follow` over a while in which the
#     snapshot does not change (one countdown line a minute is all it should do).
# The snapshot names a running `sleep` as its writer, so that no monitor needs to run.
#
#   bench/status.sh [build/omrivi] [runs] [follow seconds]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
binary=$(realpath "${1:-build/omrivi}")
runs=${2:-200}
follow_seconds=${3:-60}
work=$(mktemp -d)
writer= follower=
cleanup() {
    for pid in $follower $writer; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
source "$here/timing.sh"

export HOME="$work" XDG_DATA_HOME="$work/share" XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_DATA_HOME/Omrivi"
sleep 100000 &
writer=$!
start_time=$(awk '{ print $22 }' "/proc/$writer/stat")
reset=$(($(date +%s) + 8130))
window() { echo "{\"title\":\"$1\",\"used\":$2,\"resetsAt\":$reset,\"minutes\":$3}"; }
source_entry() {
    echo "{\"key\":\"$1\",\"provider\":\"$1\",\"title\":\"$2\",\"account\":\"Saját · Plus\",\"bucket\":\"$1\",\"used\":34,\"remaining\":66,\"mood\":\"green\",\"windows\":[$(window '5 órás keret' 34 300),$(window 'Heti keret' 12 10080)],\"buckets\":[],\"stale\":false,\"staleAfter\":$((reset + 600)),\"loading\":false,\"lastUpdate\":$(date +%s),\"failure\":null,\"recoveryCommand\":null}"
}
snapshot="{\"version\":1,\"writer\":{\"pid\":$writer,\"startTime\":$start_time},\"writtenAt\":$(date +%s),\"language\":\"hu\",\"shown\":\"codex\",\"sources\":[$(source_entry codex GPT),$(source_entry gemini Gemini)]}"
echo "$snapshot" >"$XDG_DATA_HOME/Omrivi/panel.json"
echo "sample line: $("$binary" --status --format text)"

version() { "$binary" --version; }
waybar() { "$binary" --status; }
text() { "$binary" --status --format text; }
stopped() { XDG_DATA_HOME="$work/none" "$binary" --status; }
compare "omrivi --status (waybar)" waybar version "omrivi --version"
compare "omrivi --status --format text" text version "omrivi --version"
compare "omrivi --status, no monitor" stopped version "omrivi --version"

# Clock ticks of user and system time, and context switches (every wake-up counts).
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
switches() { awk '/ctxt_switches/ { n += $2 } END { print n }' "/proc/$1/status"; }
"$binary" --status --follow >"$work/follow.out" &
follower=$!
until [ -s "$work/follow.out" ]; do sleep 0.05; done
before_ticks=$(ticks "$follower") before_switches=$(switches "$follower")
sleep "$follow_seconds"
echo "omrivi --status --follow over ${follow_seconds} s without changes: $(($(ticks "$follower") - before_ticks)) clock ticks of CPU time ($(getconf CLK_TCK) a second), $(($(switches "$follower") - before_switches)) wake-ups, $(wc -l <"$work/follow.out") lines"
