#!/usr/bin/env bash
# The tray application's idle memory beside a Qt program with one tray icon and nothing else
# (bench/tray_baseline.cpp), both on the same private X server (Xvfb) and in the same XEmbed
# tray (trayer), and the time a click on the icon takes to show the panel:
#   - resident memory (VmRSS) and the proportional and private parts (smaps_rollup) of each,
#     once the first refresh is done and the program has idled for a few seconds, the panel
#     never shown;
#   - the time from a click on the icon to the panel being mapped, the first time and then
#     again and again (median), each followed by a click that hides it;
#   - the tray application's memory again once the panel has been shown and hidden;
#   - where the difference goes, mapping by mapping (bench/mappings.sh), at both moments.
# Fake `codex` and `agy` tools answer at once; the Claude account has no credentials.
#
#   bench/tray_idle.sh [build/omrivi] [build/bench/tray_baseline] [clicks]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
binary=$(realpath "${1:-build/omrivi}")
baseline=$(realpath "${2:-build/bench/tray_baseline}")
clicks=${3:-10}
for tool in Xvfb trayer xdotool xwininfo; do
    command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 0; }
done

work=$(mktemp -d)
home="$work/home"
mkdir -p "$home/.local/bin" "$home/.config/Omrivi" "$work/runtime"
chmod 700 "$work/runtime"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

source "$here/fake_tools.sh"
# Not a first start: the program starts in the tray with its panel hidden.
printf '[General]\nwelcomed=true\nloginConfigured=true\n' >"$home/.config/Omrivi/Omrivi.conf"

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
# No session bus: the XEmbed path alone, and no notification reaches whoever measures.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
    --transparent true --alpha 0 --tint 0xe4e4e4 >/dev/null 2>&1 &
pids+=($!)

wait_for() {
    for _ in $(seq "${2:-100}"); do eval "$1" >/dev/null 2>&1 && return 0; sleep 0.1; done
    echo "timed out waiting for: $1" >&2
    exit 1
}
wait_for 'xdotool search --class trayer' 100

# The viewable window of class $1 that is not the panel: the icon, embedded in the tray.
icon_window() { xdotool search --classname "^$1\$" 2>/dev/null | while read -r id; do
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' && ! xwininfo -id "$id" | grep -q 'Omrivi — ' && echo "$id"; done | head -1; }
panel_window() { xdotool search --name '^Omrivi — ' 2>/dev/null | head -1; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
kib() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/$3"; }
memory() {
    echo "$(kib "$1" VmRSS status) KiB resident (Pss $(kib "$1" Pss smaps_rollup) KiB, private" \
        "$(($(kib "$1" Private_Clean smaps_rollup) + $(kib "$1" Private_Dirty smaps_rollup))) KiB)"
}
now_us() { echo "${EPOCHREALTIME/./}"; }
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    HOME="$home" XDG_RUNTIME_DIR="$work/runtime" "$binary" >"$work/omrivi.out" 2>&1 &
omrivi=$!
pids+=($omrivi)
wait_for '[ -n "$(icon_window omrivi)" ] && [ "$(wc -l <"$home/runs")" -ge 2 ] && [ -s "$home/.local/share/Omrivi/status.json" ]' 150
"$baseline" >/dev/null 2>&1 &
yardstick=$!
pids+=($yardstick)
wait_for '[ -n "$(icon_window tray_baseline)" ]' 100
sleep 5
omrivi_kib=$(kib "$omrivi" VmRSS status)
baseline_kib=$(kib "$yardstick" VmRSS status)
echo "tray application idle, panel never shown: $(memory "$omrivi")"
echo "one tray icon and nothing else:            $(memory "$yardstick")"
echo "ratio $(awk -v a="$omrivi_kib" -v b="$baseline_kib" 'BEGIN { printf "%.2f", a / b }')"
bash "$here/mappings.sh" "$omrivi" "$yardstick"

# A click in the middle of the icon; the time until the panel is mapped.
icon=$(icon_window omrivi)
eval "$(xdotool getwindowgeometry --shell "$icon")"
click_icon() { xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1; }
click_icon
start=$(now_us)
until panel=$(panel_window) && [ -n "$panel" ] && viewable "$panel"; do :; done
first=$(($(now_us) - start))
sleep 0.5
click_icon
wait_for '! viewable "$panel"' 50
times=()
for ((i = 0; i < clicks; i++)); do
    sleep 1
    click_icon
    start=$(now_us)
    until viewable "$panel"; do :; done
    times+=($(($(now_us) - start)))
    sleep 0.5
    click_icon
    wait_for '! viewable "$panel"' 50
done
awk -v f="$first" -v m="$(median "${times[@]}")" -v n="$clicks" \
    'BEGIN { printf "panel shown %.1f ms after the first click; median of %d more: %.1f ms\n", f / 1000, n, m / 1000 }'
sleep 5
echo "tray application idle, panel shown and hidden: $(memory "$omrivi")"
echo "ratio $(awk -v a="$(kib "$omrivi" VmRSS status)" -v b="$(kib "$yardstick" VmRSS status)" 'BEGIN { printf "%.2f", a / b }')"
bash "$here/mappings.sh" "$omrivi" "$yardstick"
