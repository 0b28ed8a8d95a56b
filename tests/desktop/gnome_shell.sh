#!/usr/bin/env bash
# The tray application on GNOME Shell 43 (Wayland), as a GNOME user meets it. One check a run,
# each on a shell of its own:
#   appindicator    with the AppIndicator extension: the item registers with the extension's
#                   StatusNotifierWatcher and the robot shows in the top bar (a screenshot of
#                   the bar); a double click (the extension's Activate) opens the panel, which
#                   mutter places at the top centre, and a second one closes it; a single click
#                   opens the menu and not the panel; the menu's first item opens the panel and
#                   Escape hides it; the bar again with the extension's icon size at 22 pixels
#   x11_appindicator  the same on GNOME on X11: a double click opens the panel under the robot
#                   and a second one closes it
#   no_tray_start   without any tray, a later start (not the first) shows the panel
#   no_tray_reopen  without any tray, the first start shows the panel; with another window in
#                   front, starting the program again with the activation token that GNOME's
#                   launcher hands it exits 0 and raises the panel (it takes the focus); Escape
#                   hides it and one more start shows it again
#
#   gnome_shell.sh OMRIVI_BINARY SCREENSHOT_FOLDER CHECK
check=${3:?which check}
source "$(dirname "$0")/gnome_session.sh"

watcher() {
    as_user gdbus call --session --dest org.kde.StatusNotifierWatcher \
        --object-path /StatusNotifierWatcher --method org.freedesktop.DBus.Properties.Get \
        org.kde.StatusNotifierWatcher "$1"
}
state() { probe "panelState()"; }
# Clicks at the point "x y" $1, $2 times.
click_at() { probe "click(${1% *}, ${1#* }, $2)" >/dev/null; }

# A GTK window of another program, which takes the focus.
start_other_window() {
    "${user[@]}" env GDK_BACKEND=wayland "$python" -c '
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="Another window")
window.set_default_size(900, 500)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()' >"$work/other.out" 2>&1 &
    pids+=($!)
    wait_for '[ "$(probe "focus(\"Another window\")")" = done ]' 100 || fail "the other window did not appear"
    wait_for '[ "$(probe "focusTitle()")" = "Another window" ]' 50 || fail "the other window did not take the focus"
}

# The program started again as GNOME's launcher starts it, with a token of the shell's own in
# XDG_ACTIVATION_TOKEN: it hands over to the running one and ends with status 0.
start_again() {
    local token status=0
    token=$(probe "launchToken('$binary')")
    [ -n "$token" ] || fail "the shell gave no activation token"
    "${user[@]}" env XDG_ACTIVATION_TOKEN="$token" timeout 20 "$binary" >"$work/omrivi-again.out" 2>&1 ||
        status=$?
    [ "$status" = 0 ] || fail "starting the program again ended with status $status"
    kill -0 "$omrivi_pid" 2>/dev/null || fail "the running program ended"
}

case $check in
appindicator)
    start_shell appindicator
    wait_for 'watcher IsStatusNotifierHostRegistered | grep -q true' 100 ||
        fail "the extension's StatusNotifierWatcher has no host"
    start_omrivi
    wait_for 'watcher RegisteredStatusNotifierItems | grep -q StatusNotifierItem' 150 ||
        fail "the item did not register with the extension's watcher: $(watcher RegisteredStatusNotifierItems)"
    wait_for '[ -n "$(probe "indicatorCentre()")" ]' 100 || fail "the item does not show in the top bar"
    item=$(probe "indicatorCentre()")
    [ "$(state)" = none ] || fail "a later start with a tray showed the panel ($(state))"
    # The robot in the bar's right half, once the fake Codex tool's 31 % is in.
    wait_for '[ -f "$home/.local/share/Omrivi/panel.json" ] && grep -q "\"used\":31" "$home/.local/share/Omrivi/panel.json"' 150 ||
        fail "the Codex figures did not arrive"
    sleep 1
    read -r _ _ _ _ bar_height < <(probe "indicatorBox()")
    screenshot 880 0 400 "$bar_height" top-bar.png

    # The extension calls Activate on a double click.
    click_at "$item" 2
    wait_for '[ "$(state)" = shown ]' 50 || fail "a double click did not open the panel ($(state))"
    read -r x y width height area_x area_y area_width area_height < <(probe "panelGeometry()")
    centre_offset=$((x + width / 2 - area_x - area_width / 2))
    [ "${centre_offset#-}" -le $((area_width / 50)) ] ||
        fail "the panel is not centred: $x $y $width × $height in $area_x $area_y $area_width × $area_height"
    [ $((y - area_y)) -lt $(((area_height - height) / 2)) ] ||
        fail "the panel is not in the top half: $x $y $width × $height in $area_x $area_y $area_width × $area_height"
    sleep 0.5  # (the shell's opening animation)
    screenshot 0 0 1280 800 panel.png
    click_at "$item" 2
    wait_for '[ "$(state)" = none ]' 50 || fail "a second double click did not close the panel ($(state))"

    # A single click opens the menu once the double-click time has passed, and not the panel.
    double_click_ms=$(probe "doubleClickTime()")
    sleep 0.5
    click_at "$item" 1
    wait_for '[ "$(probe "menuOpen()")" = yes ]' 50 || fail "a single click did not open the menu"
    sleep $((double_click_ms / 1000 + 1))
    [ "$(state)" = none ] || fail "a single click opened the panel"
    [ "$(probe "menuItems()")" = "Keret és beállítások|Frissítés|Előzmények||Kilépés" ] ||
        fail "the menu holds $(probe "menuItems()")"
    screenshot 880 0 400 260 menu.png
    click_at "$(probe "firstItemCentre()")" 1
    wait_for '[ "$(state)" = shown ]' 50 || fail "the menu's first item did not open the panel ($(state))"
    wait_for '[ "$(probe "focusIsPanel()")" = yes ]' 50 ||
        fail "the panel opened from the menu has no focus (the focus is on $(probe "focusTitle()"))"
    probe "key('Escape')" >/dev/null
    wait_for '[ "$(state)" = none ]' 50 || fail "Escape did not hide the panel ($(state))"

    # The top bar asks for 16-pixel icons, where the picture is the pill alone; with the
    # extension's icon size set to 22 pixels the robot shows above it.
    read -r _ _ width_16 _ _ < <(probe "indicatorBox()")
    as_user gsettings set org.gnome.shell.extensions.appindicator icon-size 22
    wait_for '[ "$(probe "indicatorBox()" | cut -d" " -f3)" -gt "$width_16" ]' 50 ||
        fail "the extension's icon size of 22 pixels did not apply"
    sleep 1
    screenshot 880 0 400 "$bar_height" top-bar-22px.png
    ;;
x11_appindicator)
    start_shell appindicator x11
    start_omrivi
    wait_for '[ -n "$(probe "indicatorCentre()")" ]' 150 || fail "the item does not show in the top bar"
    item=$(probe "indicatorCentre()")
    click_at "$item" 2
    wait_for '[ "$(state)" = shown ]' 50 || fail "a double click did not open the panel ($(state))"
    # On X11 the panel places itself: under the pointer, below the bar and inside the screen.
    read -r x y width height area_x area_y area_width area_height < <(probe "panelGeometry()")
    read -r item_x _ < <(echo "$item")
    [ "$x" -le "$item_x" ] && [ "$item_x" -le $((x + width)) ] && [ "$y" -ge "$area_y" ] &&
        [ "$y" -le $((area_y + 20)) ] && [ $((x + width)) -le $((area_x + area_width)) ] ||
        fail "the panel is not under the robot at $item: $x $y $width × $height in $area_x $area_y $area_width × $area_height"
    sleep 0.5  # (the shell's opening animation)
    screenshot 0 0 1280 800 panel.png
    click_at "$item" 2
    wait_for '[ "$(state)" = none ]' 50 || fail "a second double click did not close the panel ($(state))"
    ;;
no_tray_start)
    start_shell
    start_omrivi
    wait_for '[ "$(state)" = shown ]' 100 || fail "a later start without any tray did not show the panel ($(state))"
    ;;
no_tray_reopen)
    start_shell
    rm "$home/.config/Omrivi/Omrivi.conf"  # a first start
    start_omrivi
    wait_for '[ "$(state)" = shown ]' 100 || fail "the first start did not show the panel ($(state))"
    start_other_window
    start_again
    wait_for '[ "$(probe "focusIsPanel()")" = yes ]' 50 ||
        fail "the second start did not raise the panel (it is $(state), the focus is on $(probe "focusTitle()"))"
    # Escape hides it, and starting the program once more brings it back.
    probe "key('Escape')" >/dev/null
    wait_for '[ "$(state)" = none ]' 50 || fail "Escape did not hide the panel ($(state))"
    start_again
    wait_for '[ "$(state)" = shown ] && [ "$(probe "focusIsPanel()")" = yes ]' 50 ||
        fail "a start after Escape did not show the panel (it is $(state), the focus is on $(probe "focusTitle()"))"
    ;;
*)
    echo "unknown check $check" >&2
    exit 2
    ;;
esac
echo "PASS"
