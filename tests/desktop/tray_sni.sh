#!/usr/bin/env bash
# The tray application's first start under Xvfb on a private session bus whose
# StatusNotifierWatcher (a stand-in, tests/desktop/sni_watcher.cpp) appears only after the
# program started, as at a login: the first start switches on launch at login and opens the
# panel; the item registers once the watcher is there, its tooltip and its icon carry the 31 %
# of the fake Codex tool, and an activation (a click in the host) closes the panel and a second
# one opens it again; switching to "Mindkettő" sends the count and progress to the launcher, and
# Escape then hides the panel although nothing minimises it.
#
#   tray_sni.sh OMRIVI_BINARY SNI_WATCHER [SCREENSHOT_FOLDER]
watcher_binary=$2
source "$(dirname "$0")/desktop_session.sh"
command -v dbus-daemon >/dev/null && command -v gdbus >/dev/null || { echo "skipped: no dbus"; exit 77; }

dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid"
pids+=($(cat "$work/bus.pid"))
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus")

rm "$home/.config/Omrivi/Omrivi.conf"  # a first start
start_omrivi
wait_for panel_visible 100 || fail "the first start did not open the panel"
wait_for '[ -f "$home/.config/autostart/omrivi.desktop" ]' 50 || fail "launch at login was not switched on"
grep -q "^Exec=.*omrivi" "$home/.config/autostart/omrivi.desktop" || fail "the autostart entry runs something else"
grep -q '^welcomed=true' "$home/.config/Omrivi/Omrivi.conf" || fail "the first start was not remembered"
grep -q '^loginConfigured=true' "$home/.config/Omrivi/Omrivi.conf" || fail "launch at login was not remembered"
sleep 1  # the program runs with no tray at all for a moment
"$watcher_binary" >"$work/watcher.out" 2>&1 &
pids+=($!)
wait_for 'grep -q "^registered " "$work/watcher.out"' 150 || fail "no item registered with the late watcher: $(cat "$work/watcher.out")"
read -r _ service object < <(grep '^registered ' "$work/watcher.out" | tail -1)

property() {
    gdbus call --session --dest "$service" --object-path "$object" \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"
}
wait_for 'property ToolTip | grep -q "31%"' 150 || fail "the tooltip never showed 31%: $(property ToolTip)"
property ToolTip | grep -q 'Codex' || fail "the tooltip does not name Codex"

# The icon's pixels (ARGB, one byte each) hold the green of the mood's pill.
green_pixels() {
    property IconPixmap | perl -0777 -ne '
        my @b = map { hex } /0x([0-9a-f]{2})/g;
        my $g = 0;
        for (my $i = 0; $i + 3 < @b; $i += 4) {
            $g++ if $b[$i] > 200 && $b[$i + 1] < 110 && $b[$i + 2] > 160 && $b[$i + 3] < 150;
        }
        print $g;'
}
wait_for '[ "$(green_pixels)" -gt 10 ]' 100 || fail "the icon does not show the green pill"

activate() {
    gdbus call --session --dest "$service" --object-path "$object" \
        --method org.kde.StatusNotifierItem.Activate 100 10 >/dev/null
}
activate
wait_for '! panel_visible' 50 || fail "an activation did not close the panel"
sleep 0.4
activate
wait_for panel_visible 50 || fail "a second activation did not open the panel"
# The "Mindkettő" segment, the last of the display row, with three cards before the column.
dbus-monitor --session "type='signal',interface='com.canonical.Unity.LauncherEntry'" \
    >"$work/launcher.out" 2>&1 &
pids+=($!)
sleep 0.3
eval "$(xdotool getwindowgeometry --shell "$(panel_window)")"
margin=14
xdotool mousemove $((X + margin + 12 + 3 * 186 + 10 + 18 + 8 + 2 + 2 * 62 + 30)) \
    $((Y + margin + 12 + 10 + 2 + 11)) click 1
wait_for 'grep -q "application://io.github.omrivi.Omrivi.desktop" "$work/launcher.out"' 50 ||
    fail "no launcher entry update after switching to both: $(cat "$work/launcher.out"; cat "$home/.config/Omrivi/Omrivi.conf")"
grep -A30 'application://io.github.omrivi.Omrivi.desktop' "$work/launcher.out" | grep -q 'int64 31' ||
    fail "the launcher entry does not carry the count 31: $(cat "$work/launcher.out")"
grep -q '^mode=Mindkett' "$home/.config/Omrivi/Omrivi.conf" || fail "the mode was not stored"
# Nothing minimises without a window manager: Escape hides the panel all the same.
xdotool key --window "$(panel_window)" Escape
wait_for '! panel_visible' 50 || fail "Escape left the panel on screen without a window manager"
echo "PASS"
