# Shared by the GNOME tests: GNOME Shell 43 as a headless Wayland compositor (or on X11, on a
# private Xvfb) on a private session bus and a private stand-in for the system bus (the shell
# ends without one), in unsafe mode so that the test can ask it about its windows and its top
# bar and drive its virtual pointer (tests/desktop/gnome_probe.js through gnome_eval.py).
# Everything runs as an unprivileged user in a private home and runtime folder. Source it with
# the program and a folder for screenshots as $1 and $2; it sets $work and $home and cleans up
# on exit.
#   needs: gnome-shell, dbus-daemon, gdbus, gsettings, python3 with gi (Xvfb for X11); as root
#   also setpriv, and unshare where PID namespaces are allowed

set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/private_user.sh"

binary=$1
shots=${2:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
for tool in gnome-shell dbus-daemon gdbus gsettings; do
    command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
# Debian's own interpreter before any other on the PATH (a version manager's lacks gi).
python=$(command -v /usr/bin/python3 python3 | head -1)
[ -n "$python" ] && "$python" -c 'import gi' 2>/dev/null || { echo "skipped: no python3-gi"; exit 77; }
appindicator=ubuntu-appindicators@ubuntu.com
mkdir -p "$work/user/shots"
cleanup() {
    status=$?
    if [ "$status" != 0 ] && [ "$status" != 77 ] && [ -n "$shots" ]; then
        screenshot 0 0 1280 800 failure.png 2>/dev/null || true
    fi
    # The programs first, the shell and the buses last.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ -f "$home/pids" ]; then
        while read -r pid; do kill -9 "$pid" 2>/dev/null || true; done <"$home/pids"
    fi
    rm -rf "$work"
}
trap cleanup EXIT
# A command that fails outside a check (the shell not answering, say) ends the test: say which.
set -E
trap 'echo "FAIL: line $LINENO: \"$BASH_COMMAND\" ended with status $?" >&2' ERR
fail() {
    echo "FAIL: $*" >&2
    for log in omrivi omrivi-again other; do
        [ -s "$work/$log.out" ] && { echo "--- $log" >&2; tail -20 "$work/$log.out" >&2; }
    done
    # Of the shell's many messages about the services missing here, only its errors.
    local errors
    errors=$(grep -E 'ERROR|CRITICAL|appindicator' "$work/shell.out" 2>/dev/null | tail -20) || true
    [ -z "$errors" ] || printf -- '--- shell\n%s\n' "$errors" >&2
    exit 1
}

source "$here/session_common.sh"

# The build folder may be closed to the unprivileged user (a checkout in /root): the program,
# its two libraries and its Wayland plugin then run from copies.
if ! as_user test -x "$binary" || ! as_user test -r "$(dirname "$binary")/omrivi-desktop.so"; then
    mkdir -p "$work/bin"
    cp "$binary" "$(dirname "$binary")"/omrivi-*.so "$work/bin/"
    plugins="$(dirname "$binary")/wayland-shell-integration"
    if [ -d "$plugins" ]; then cp -r "$plugins" "$work/bin/"; fi
    binary="$work/bin/$(basename "$binary")"
fi
cp "$here/gnome_eval.py" "$here/gnome_probe.js" "$work/"
chown -R "$(as_user id -u):$(as_user id -g)" "$work/user"

unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME \
    XDG_CACHE_HOME XDG_ACTIVATION_TOKEN DESKTOP_STARTUP_ID GNOME_SHELL_SESSION_MODE
export HOME="$home" XDG_RUNTIME_DIR="$runtime" XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=dconf
for bus in session system; do
    as_user dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/$bus.bus" \
        4>"$work/$bus.pid"
    pids+=($(cat "$work/$bus.pid"))
done
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/session.bus")
export DBUS_SYSTEM_BUS_ADDRESS=$(head -1 "$work/system.bus")

# The value of the JavaScript $1 in the shell.
js() { as_user "$python" "$work/gnome_eval.py" "$1"; }
probe() { js "omriviProbe.$1"; }

# GNOME Shell on a virtual monitor of 1280 × 800, with the AppIndicator extension when $1 is
# "appindicator"; with $2 "x11" on X11 (a private Xvfb) rather than as a Wayland compositor.
# Returns once the shell has started and its opening overview is closed.
start_shell() {
    if [ "${1:-}" = appindicator ]; then
        [ -d "/usr/share/gnome-shell/extensions/$appindicator" ] ||
            { echo "skipped: no AppIndicator extension (gnome-shell-extension-appindicator)"; exit 77; }
        as_user gsettings set org.gnome.shell enabled-extensions "['$appindicator']"
    fi
    # Neither the welcome tour nor the note that the screen cannot be locked without GDM.
    as_user gsettings set org.gnome.shell welcome-dialog-last-shown-version "'999'"
    as_user mkdir -p "$home/.local/share/gnome-shell"
    as_user touch "$home/.local/share/gnome-shell/lock-warning-shown"
    if [ "${2:-}" = x11 ]; then
        command -v Xvfb >/dev/null || { echo "skipped: no Xvfb"; exit 77; }
        # Xvfb picks a free display itself and tells its number once it accepts connections.
        "${user[@]}" Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/user/display" \
            >"$work/xvfb.out" 2>&1 &
        pids+=($!)
        wait_for '[ -s "$work/user/display" ]' 100 || fail "Xvfb did not start"
        export DISPLAY=":$(head -1 "$work/user/display")" XDG_SESSION_TYPE=x11
        "${user[@]}" gnome-shell --x11 --unsafe-mode >"$work/shell.out" 2>&1 &
        pids+=($!)
    else
        "${user[@]}" gnome-shell --headless --wayland --no-x11 --virtual-monitor 1280x800 \
            --unsafe-mode >"$work/shell.out" 2>&1 &
        pids+=($!)
        wait_for 'ls "$runtime"/wayland-0' 200 || fail "GNOME Shell did not start"
        export WAYLAND_DISPLAY=wayland-0
    fi
    wait_for 'js 1' 200 || fail "GNOME Shell does not answer"
    as_user "$python" "$work/gnome_eval.py" --file "$work/gnome_probe.js" >/dev/null ||
        fail "the probe did not load"
    wait_for '[ "$(probe "ready()")" = ready ]' 300 || fail "GNOME Shell did not finish starting"
}

# The program as a user starts it from the session.
start_omrivi() {
    "${user[@]}" "$binary" >"$work/omrivi.out" 2>&1 &
    omrivi_pid=$!
    pids+=($omrivi_pid)
}

# A screenshot of the screen's part x y width height through the shell, to $shots/$5.
screenshot() {
    [ -n "$shots" ] || return 0
    as_user gdbus call --session --dest org.gnome.Shell.Screenshot --object-path /org/gnome/Shell/Screenshot \
        --method org.gnome.Shell.Screenshot.ScreenshotArea "$1" "$2" "$3" "$4" false \
        "$work/user/shots/$5" >/dev/null
    mkdir -p "$shots"
    cp "$work/user/shots/$5" "$shots/$5"
}
