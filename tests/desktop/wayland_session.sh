# Shared by the Wayland desktop tests: headless sway on a private session bus, a virtual pointer
# and keyboard (tests/desktop/wayland_input.cpp), waybar as the bar and the tray host, and the
# program, all run as an unprivileged user (sway refuses root) in a private home and runtime
# folder. Source it with the program, the input client and a folder for screenshots as $1, $2
# and $3; it sets $work and $home and cleans up on exit.
#   needs: sway, swaymsg, waybar, grim, dbus-daemon, gdbus, python3; as root also setpriv, and
#   unshare where PID namespaces are allowed

set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/private_user.sh"

binary=$1
input_client=$2
shots=${3:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
for tool in sway swaymsg waybar grim dbus-daemon gdbus; do
    command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
# Debian's own interpreter before any other on the PATH (a version manager's may want the home).
python=$(command -v /usr/bin/python3 python3 | head -1)
[ -n "$python" ] || { echo "skipped: no python3"; exit 77; }
input_open=false
cleanup() {
    status=$?
    if [ "$status" != 0 ] && [ "$status" != 77 ] && [ -n "$shots" ] && [ -n "${WAYLAND_DISPLAY:-}" ]; then
        { mkdir -p "$shots" && as_user grim - >"$shots/failure.png"; } 2>/dev/null || true
    fi
    if $input_open; then exec 5>&-; fi
    # The program first, the compositor and the bus last.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ -f "$home/pids" ]; then
        while read -r pid; do kill -9 "$pid" 2>/dev/null || true; done <"$home/pids"
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    for log in omrivi sway waybar input; do
        [ -s "$work/$log.out" ] && { echo "--- $log" >&2; tail -20 "$work/$log.out" >&2; }
    done
    exit 1
}

source "$here/session_common.sh"

# The build folder may be closed to the unprivileged user (a checkout in /root): the program,
# its two libraries, its Wayland plugin and the input client then run from copies.
if ! as_user test -x "$binary" || ! as_user test -r "$(dirname "$binary")/omrivi-desktop.so" ||
    ! as_user test -x "$input_client"; then
    mkdir -p "$work/bin"
    cp "$binary" "$(dirname "$binary")"/omrivi-*.so "$input_client" "$work/bin/"
    plugins="$(dirname "$binary")/wayland-shell-integration"
    if [ -d "$plugins" ]; then cp -r "$plugins" "$work/bin/"; fi
    binary="$work/bin/$(basename "$binary")"
    input_client="$work/bin/$(basename "$input_client")"
fi

screen_width=1280
screen_height=800
bar_height=30
printf 'output HEADLESS-1 resolution %dx%d\n' "$screen_width" "$screen_height" >"$work/sway.conf"
# The bar: the program's status line, then the tray in the screen's top right corner.
cat >"$work/waybar.json" <<EOF
{
    "layer": "top", "position": "top", "height": $bar_height,
    "modules-right": ["custom/omrivi", "tray"],
    "tray": {"icon-size": 22, "spacing": 0},
    "custom/omrivi": {"exec": "$binary --status --follow", "return-type": "json", "format": "{}"}
}
EOF
# The status line's class as a colour that a screenshot can tell.
cat >"$work/waybar.css" <<'EOF'
* { font-family: "DejaVu Sans"; font-size: 13px; border: none; border-radius: 0; }
window#waybar { background: #ffffff; color: #000000; }
#tray { padding: 0 4px; margin: 0; }
#custom-omrivi { padding: 0 8px; }
#custom-omrivi.green { background: #00c000; }
#custom-omrivi.stopped { background: #ff00ff; }
EOF
chown -R "$(as_user id -u):$(as_user id -g)" "$work/user"

unset DISPLAY WAYLAND_DISPLAY SWAYSOCK QT_QPA_PLATFORM XDG_CONFIG_HOME XDG_DATA_HOME \
    XDG_STATE_HOME XDG_CACHE_HOME
export HOME="$home" XDG_RUNTIME_DIR="$runtime" XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway
as_user dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid"
pids+=($(cat "$work/bus.pid"))
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus")

# The compositor on its headless backend, without any input device of its own.
start_sway() {
    "${user[@]}" env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        sway -c "$work/sway.conf" >"$work/sway.out" 2>&1 &
    pids+=($!)
    wait_for 'ls "$runtime"/sway-ipc.*.sock && ls "$runtime"/wayland-? ' 100 || fail "sway did not start"
    export WAYLAND_DISPLAY=$(basename "$(ls "$runtime"/wayland-? | head -1)")
    export SWAYSOCK=$(ls "$runtime"/sway-ipc.*.sock | head -1)
    wait_for 'as_user swaymsg -t get_outputs' 50 || fail "sway does not answer"
}

# The pointer and the keyboard, alive for the whole test: commands go through a pipe (fd 5).
inputs_sent=0
start_input() {
    mkfifo "$work/input"
    "${user[@]}" "$input_client" <"$work/input" >"$work/input.out" 2>&1 &
    pids+=($!)
    exec 5>"$work/input"
    input_open=true
    wait_for 'grep -q "^ready" "$work/input.out"' 50 || fail "the input client did not start"
}
# input "move X Y" | "click [N]" | "key COMBO": waits until the compositor has it.
input() {
    echo "$*" >&5
    inputs_sent=$((inputs_sent + 1))
    wait_for '[ "$(grep -c "^ok\|^error" "$work/input.out")" -ge $inputs_sent ]' 50 ||
        fail "the input client did not take: $*"
    [ "$(grep -c '^ok' "$work/input.out")" -ge $inputs_sent ] || fail "the input client refused: $*"
}

watcher() {
    as_user gdbus call --session --dest org.kde.StatusNotifierWatcher \
        --object-path /StatusNotifierWatcher --method org.freedesktop.DBus.Properties.Get \
        org.kde.StatusNotifierWatcher "$1"
}
items_registered() { watcher RegisteredStatusNotifierItems | grep -q "/"; }

# waybar, once its tray hosts items.
start_bar() {
    "${user[@]}" waybar -c "$work/waybar.json" -s "$work/waybar.css" >"$work/waybar.out" 2>&1 &
    bar_pid=$!
    pids+=($bar_pid)
    wait_for 'watcher IsStatusNotifierHostRegistered | grep -q true' 100 ||
        fail "waybar's tray did not start"
}

# The program in display mode $1 ("Menüsáv", "Dock", "Mindkettő"), as a user starts it.
start_omrivi() {
    printf '[General]\nwelcomed=true\nloginConfigured=true\nmode=%s\n' "$1" |
        as_user tee "$home/.config/Omrivi/Omrivi.conf" >/dev/null
    "${user[@]}" "$binary" >>"$work/omrivi.out" 2>&1 &
    omrivi_pid=$!
    pids+=($omrivi_pid)
}
# Until the program has started and read the fake Codex tool's 31 %: its snapshot, which names
# it as the writer, holds them.
started() {
    grep -q "\"pid\":${omrivi_pid}[,}]" "$home/.local/share/Omrivi/panel.json" &&
        grep -q '"used":31[,}]' "$home/.local/share/Omrivi/panel.json"
}
wait_until_started() { wait_for started 150 || fail "the program did not write its snapshot"; }
# A second start: it hands over to the running one and ends with status 0.
second_start() {
    local status=0
    as_user timeout 10 "$binary" >>"$work/omrivi.out" 2>&1 || status=$?
    [ "$status" = 0 ] || fail "the second start ended with $status"
}

screenshot() { as_user grim -t ppm - >"$work/screen.ppm"; }
# The panel's rectangle on the screen, whatever kind of surface it is: "x y width height", or
# "none".
panel_rect() { screenshot && "$python" "$here/panel_find.py" pixels "$work/screen.ppm"; }
# Neither, when no screenshot could be taken.
panel_shown() { [[ "$(panel_rect)" =~ ^[0-9] ]]; }
panel_hidden() { [ "$(panel_rect)" = none ]; }
# The panel as one of sway's windows (not a layer surface): "x y width height".
panel_window() { as_user swaymsg -t get_tree | "$python" "$here/panel_find.py" window; }
# Pixels of the colour $1 in the bar.
bar_pixels() {
    screenshot && "$python" "$here/panel_find.py" colour "$work/screen.ppm" "$1" 0 "$bar_height"
}
# The tray icon: the rightmost of the bar. GTK takes a press within its double-click time
# (400 ms) of the last for a double click, and waybar activates the item for the double click's
# press event as well: clicks on the item keep half a second apart, as a user's do.
last_click=0
click_tray_icon() {
    local pause=$((last_click + 500 - $(date +%s%3N)))
    if [ "$pause" -gt 0 ]; then sleep "$(printf '0.%03d' "$pause")"; fi
    input move $((screen_width - 4 - 11)) $((bar_height / 2))
    input click
    last_click=$(date +%s%3N)
}
