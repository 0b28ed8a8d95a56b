#!/usr/bin/env bash
# The open panel as a screen reader reads it: the tray application under Xvfb on a private
# session bus with its own accessibility bus (at-spi-bus-launcher, as a desktop session starts
# it for Orca), read through AT-SPI by tests/desktop/panel_atspi.py in Hungarian, then, after
# its "English" segment was pressed through AT-SPI, in English: the Codex card, the segments of
# the three settings rows, the two switches, the Claude card's copy button and the quit button,
# each with its name, its role and its states.
#
#   panel_atspi.sh OMRIVI_BINARY
#   needs: dbus-daemon, at-spi-bus-launcher (at-spi2-core), python3-pyatspi
source "$(dirname "$0")/desktop_session.sh"
checker="$(dirname "$0")/panel_atspi.py"
command -v dbus-daemon >/dev/null || { echo "skipped: no dbus-daemon"; exit 77; }
launcher=""
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [ -x "$candidate" ] && { launcher=$candidate; break; }
done
[ -n "$launcher" ] || { echo "skipped: no at-spi-bus-launcher"; exit 77; }
# Debian's own interpreter, which has the python3-pyatspi package, before any other on the PATH.
python=""
for candidate in /usr/bin/python3 python3; do
    "$candidate" -c 'import pyatspi' 2>/dev/null && { python=$candidate; break; }
done
[ -n "$python" ] || { echo "skipped: no python3 with pyatspi"; exit 77; }

dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid"
pids+=($(cat "$work/bus.pid"))
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus")
"$launcher" --launch-immediately >"$work/launcher.out" 2>&1 &
pids+=($!)
wait_for 'gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress' 100 ||
    fail "the accessibility bus did not start: $(cat "$work/launcher.out")"

# Qt exposes its widgets on the accessibility bus without asking whether a reader runs.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
printf 'language=hu\n' >>"$home/.config/Omrivi/Omrivi.conf"
start_omrivi
# A second start shows the running instance's panel and ends.
wait_for '[ -S "$work/runtime/omrivi.socket" ]' 100 || fail "the program did not start"
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    HOME="$home" XDG_RUNTIME_DIR="$work/runtime" "$binary" >"$work/second.out" 2>&1 ||
    fail "a second start failed: $(cat "$work/second.out")"
wait_for panel_visible 100 || fail "the panel did not open"

reads_as() { timeout 20 "$python" "$checker" "$omrivi_pid" check "$1" >"$work/reading-$1" 2>&1; }
wait_for 'reads_as hu' 150 || fail "the panel does not read as expected in Hungarian:
$(cat "$work/reading-hu")"
timeout 20 "$python" "$checker" "$omrivi_pid" press English >"$work/press" 2>&1 ||
    fail "pressing English through AT-SPI failed: $(cat "$work/press")"
wait_for 'reads_as en' 150 || fail "the panel does not read as expected in English:
$(cat "$work/reading-en")"
grep -q '^language=en' "$home/.config/Omrivi/Omrivi.conf" || fail "the language was not stored"
cat "$work/reading-hu" "$work/reading-en"
echo "PASS"
