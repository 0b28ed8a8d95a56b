# Shared by the desktop tests: a private X server, a temporary home with fake tools, and the
# program started in it. Source it; it sets $work, $home, $DISPLAY and cleans up on exit.
#   needs: Xvfb, xdotool, xwininfo, import (imagemagick)

set -euo pipefail
binary=$1
for tool in Xvfb xdotool xwininfo xprop import; do
    command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done

work=$(mktemp -d)
home="$work/home"
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    # No tool may outlive the program: each fake tool wrote its pid.
    if [ -f "$home/pids" ]; then
        while read -r pid; do kill -9 "$pid" 2>/dev/null || true; done <"$home/pids"
    fi
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/session_common.sh"

# Xvfb picks a free display itself and tells its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"

# The program, as a user starts it: no window manager, only the session around it.
start_omrivi() {
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        HOME="$home" XDG_RUNTIME_DIR="$work/runtime" "$binary" "$@" >"$work/omrivi.out" 2>&1 &
    omrivi_pid=$!
    pids+=($omrivi_pid)
}

panel_window() { xdotool search --name '^Omrivi — ' 2>/dev/null | head -1; }
# (xwininfo without a window id would wait for the user to pick one.)
panel_visible() {
    local id
    id=$(panel_window)
    [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'
}
# An XEmbed tray host. trayer now and then dies at its start on a brand-new X server: callers
# give it three tries.
start_trayer() {
    trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
        --transparent true --alpha 0 --tint 0xe4e4e4 >>"$work/trayer.out" 2>&1 &
    pids+=($!)
    wait_for 'xdotool search --class trayer' 50
}
# The icon embedded in an XEmbed tray: a 32-point-high window of ours inside trayer's.
icon_window() { xdotool search --classname '^omrivi$' 2>/dev/null | while read -r id; do
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' && ! xwininfo -id "$id" | grep -q 'Omrivi — ' && echo "$id"; done | head -1; }
fail() { echo "FAIL: $*" >&2; cat "$work/omrivi.out" >&2 2>/dev/null || true; exit 1; }
