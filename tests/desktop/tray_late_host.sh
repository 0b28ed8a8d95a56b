#!/usr/bin/env bash
# A tray that starts a while after the program, as at a login where the bar comes up late: the
# program runs with no tray at all, then the host starts, and the item must be in it within three
# seconds (the host's own start aside), rather than at some later look around.
#   sni     a StatusNotifierWatcher whose host registers half a second after its name, as
#           waybar's does, on a private session bus
#   xembed  an XEmbed tray manager (trayer), with no session bus
#
#   tray_late_host.sh OMRIVI_BINARY SNI_WATCHER sni|xembed
watcher_binary=$2
kind=$3
source "$(dirname "$0")/desktop_session.sh"

case $kind in
sni)
    command -v dbus-daemon >/dev/null || { echo "skipped: no dbus"; exit 77; }
    dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid"
    pids+=($(cat "$work/bus.pid"))
    export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus")
    ;;
xembed)
    command -v trayer >/dev/null || { echo "skipped: no trayer"; exit 77; }
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
    ;;
*) echo "usage: $0 OMRIVI_BINARY SNI_WATCHER sni|xembed" >&2; exit 2 ;;
esac

# Without a tray the tray-only mode keeps a taskbar entry: its window tells that the program is up.
start_omrivi
wait_for '[ -n "$(panel_window)" ]' 100 || fail "the program did not start"
sleep 1.5

case $kind in
sni)
    "$watcher_binary" --late-host 500 >"$work/watcher.out" 2>&1 &
    pids+=($!)
    wait_for 'grep -q "^host" "$work/watcher.out"' 50 || fail "the watcher's host did not register"
    wait_for 'grep -q "^registered " "$work/watcher.out"' 30 ||
        fail "no item registered within 3 s of the host: $(cat "$work/watcher.out")"
    ;;
xembed)
    start_trayer || start_trayer || start_trayer || fail "trayer did not start: $(cat "$work/trayer.out")"
    wait_for '[ -n "$(icon_window)" ]' 30 || fail "no icon in the tray within 3 s of it"
    ;;
esac
echo "PASS"
