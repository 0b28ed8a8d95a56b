#!/usr/bin/env bash
# "Mindkettő" (tray and taskbar) under a real window manager (openbox) with a
# StatusNotifierWatcher stand-in as the tray: every way of hiding the panel (a second click on
# the item, Escape, Ctrl+W) minimises it, so its taskbar entry stays in the window manager's
# client list.
#
#   tray_both_wm.sh OMRIVI_BINARY SNI_WATCHER
watcher_binary=$2
source "$(dirname "$0")/desktop_session.sh"
for tool in openbox dbus-daemon gdbus; do
    command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done

dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid"
pids+=($(cat "$work/bus.pid"))
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus")
openbox --sm-disable >"$work/openbox.out" 2>&1 &
pids+=($!)
wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' 100 || fail "openbox did not start"
"$watcher_binary" >"$work/watcher.out" 2>&1 &
pids+=($!)

printf '[General]\nwelcomed=true\nloginConfigured=true\nmode=Mindkettő\n' >"$home/.config/Omrivi/Omrivi.conf"
start_omrivi
wait_for 'grep -aq "^registered " "$work/watcher.out"' 150 || fail "no item registered: $(cat "$work/watcher.out")"
read -r _ service object < <(grep -a '^registered ' "$work/watcher.out" | tail -1)
activate() {
    gdbus call --session --dest "$service" --object-path "$object" \
        --method org.kde.StatusNotifierItem.Activate 100 10 >/dev/null
}
managed() { xprop -root _NET_CLIENT_LIST | grep -qi "$(printf '0x%x' "$(panel_window)")"; }
minimised() { xprop -id "$(panel_window)" WM_STATE | grep -q Iconic; }

# In a taskbar mode the window starts minimised: managed, with its entry.
wait_for '[ -n "$(panel_window)" ] && managed' 100 || fail "the taskbar entry is not in the client list"
for way in click Escape ctrl+w; do
    activate
    wait_for panel_visible 50 || fail "an activation did not show the panel (before $way)"
    sleep 0.4  # a click right after a show is taken as the same gesture
    case $way in
    click) activate ;;
    *) xdotool key --window "$(panel_window)" "$way" ;;
    esac
    wait_for '! panel_visible' 50 || fail "$way did not hide the panel"
    wait_for minimised 50 || fail "$way hid the panel without minimising it"
    managed || fail "$way took the taskbar entry away"
    sleep 0.4
done

echo "PASS"
