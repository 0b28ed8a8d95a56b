#!/usr/bin/env bash
# The tray application on a real Wayland compositor: headless sway, waybar as the bar and the
# tray host, and a virtual pointer and keyboard. CHECK chooses what is checked:
#
#   hiding    (the default) in every display mode, with and without a bar: the start leaves the
#             panel hidden (a compositor may ignore minimising), or shows it where the tray is
#             wanted and there is none; a click on the tray item (or,
#             without a tray, a second start, which ends with status 0) opens the panel, and a
#             second click, Escape, Ctrl+W and the compositor's close each hide it again;
#             SIGTERM ends the program, its tools and its tray item. waybar's status module
#             shows the running monitor's class (green at 31 % used) and, once it ended,
#             "stopped".
#   corner    a click on the tray item opens the panel at the tray's corner, 10 pixels under the
#             bar and from the screen's right edge.
#   popups    a card's menu opens beside the panel and Escape closes it alone, and its item
#             opens the history window; the quit button's tooltip shows.
#   late_bar  waybar started after the program gets the tray item within a second.
#
#   wayland_sway.sh OMRIVI_BINARY WAYLAND_INPUT [SCREENSHOT_FOLDER] [CHECK]
source "$(dirname "$0")/wayland_session.sh"
check=${4:-hiding}

green=00c000
magenta=ff00ff
# Hides the open panel in the way $1: click (a second click on the tray item), Escape, ctrl+w,
# or close (the compositor's close, for a panel that is one of its windows; a layer surface has
# none).
hide_panel() {
    case $1 in
    click) click_tray_icon ;;
    close)
        [ -n "$(panel_window)" ] || return 0
        as_user swaymsg '[title="^Omrivi — "] kill' >/dev/null
        ;;
    *) input key "$1" ;;
    esac
    wait_for panel_hidden 50 || fail "$1 did not hide the panel ($mode, $(panel_rect))"
}

# One row of the table: display mode $1, with the tray item there or not ($2: tray, none).
check_hiding() {
    mode=$1
    start_omrivi "$mode"
    if [ "$2" = tray ]; then
        wait_for items_registered 100 || fail "no tray item registered ($mode)"
    fi
    wait_until_started
    if [ -n "${bar_pid:-}" ]; then
        wait_for '[ "$(bar_pixels $green)" -gt 100 ]' 100 ||
            fail "waybar's status module does not show the running monitor's green ($mode)"
    fi
    if [ "$2" = none ] && [ "$mode" != Dock ]; then
        # The tray is wanted and there is none: the start shows the panel.
        wait_for panel_shown 50 || fail "without a tray the start did not show the panel ($mode)"
        hide_panel Escape
    else
        sleep 0.5  # what the start shows takes a moment to appear
        panel_hidden || fail "the start showed the panel ($mode): $(panel_rect)"
    fi
    ways="Escape ctrl+w close"
    [ "$2" = tray ] && ways="click $ways"
    for way in $ways; do
        if [ "$2" = tray ]; then click_tray_icon; else second_start; fi
        wait_for panel_shown 50 || fail "the panel did not open ($mode, before $way)"
        hide_panel "$way"
        sleep 0.4  # a click right after a hide is taken as the same gesture
    done
    ends_on_sigterm "$omrivi_pid"
    if [ "$2" = tray ]; then
        wait_for '! items_registered' 50 || fail "the tray item outlived the program ($mode)"
    fi
    if [ -n "${bar_pid:-}" ]; then
        wait_for '[ "$(bar_pixels $magenta)" -gt 100 ]' 100 ||
            fail "waybar's status module did not show that the monitor ended ($mode)"
    fi
}

# Starts the bar and the program in the tray mode and opens the panel from the tray item.
open_panel() {
    start_bar
    start_omrivi Menüsáv
    wait_for items_registered 100 || fail "no tray item registered"
    wait_until_started
    click_tray_icon
    wait_for panel_shown 50 || fail "a click on the tray item did not open the panel"
}

light_pixels() { screenshot && "$python" "$here/panel_find.py" light "$work/screen.ppm" "$@"; }

start_sway
start_input
case $check in
hiding)
    # Without a bar the tray mode has no tray: the panel is reached by starting again.
    check_hiding Menüsáv none
    start_bar
    wait_for '[ "$(bar_pixels $magenta)" -gt 100 ]' 100 ||
        fail "waybar's status module does not show the stopped monitor"
    for row in "Menüsáv tray" "Mindkettő tray" "Dock none"; do
        # shellcheck disable=SC2086
        check_hiding $row
    done
    ;;
corner)
    # 10 pixels under the bar and from the screen's right edge, to the screenshot's sampling.
    open_panel
    read -r x y width height < <(panel_rect)
    near() { [ "$1" -ge $(($2 - 4)) ] && [ "$1" -le $(($2 + 4)) ]; }
    near "$y" $((bar_height + 10)) && near $((x + width)) $((screen_width - 10)) ||
        fail "the panel ($width x $height at $x,$y) is not at the tray's corner (10 pixels" \
            "under the $bar_height-pixel bar and from the right edge of the $screen_width-pixel screen)"
    if [ -n "$shots" ]; then mkdir -p "$shots" && as_user grim - >"$shots/panel-at-corner.png"; fi
    # A click into another window takes the focus away, and the panel goes.
    "${user[@]}" "$python" -c 'import gi; gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="another window"); window.connect("destroy", Gtk.main_quit)
window.show(); Gtk.main()' >"$work/other.out" 2>&1 &
    pids+=($!)
    wait_for 'as_user swaymsg -t get_tree | grep -q "\"another window\""' 100 ||
        fail "the other window did not open"
    input move 200 $((screen_height - 100))
    input click
    wait_for panel_hidden 50 || fail "a click into another window did not hide the panel"
    ;;
popups)
    # The panel's menus and tooltips open beside it, as popups of its layer surface.
    open_panel
    read -r x y width height < <(panel_rect)
    # The box looked at starts right of the pointer, which the screenshot shows too.
    input move $((x + 80)) $((y + 100))
    input click 3
    wait_for '[ "$(light_pixels $((x + 96)) $((y + 100)) 80 20)" -gt 400 ]' 50 ||
        fail "a right click on a card did not open its menu"
    input key Escape
    wait_for '[ "$(light_pixels $((x + 96)) $((y + 100)) 80 20)" = 0 ]' 50 ||
        fail "Escape did not close the card's menu"
    panel_shown || fail "Escape on the card's menu closed the panel too"
    input move $((x + width - 30)) $((y + height - 30))
    wait_for '[ "$(light_pixels $((x + width - 110)) $((y + height - 30)) 110 60)" -gt 200 ]' 50 ||
        fail "the quit button's tooltip did not show"
    # The menu's one item opens the history in a window of its own, an ordinary one.
    input move $((x + 80)) $((y + 100))
    input click 3
    wait_for '[ "$(light_pixels $((x + 96)) $((y + 100)) 80 20)" -gt 400 ]' 50 ||
        fail "the card's menu did not open again"
    input move $((x + 110)) $((y + 110))
    input click
    wait_for 'as_user swaymsg -t get_tree | grep -q "Előzmények"' 50 ||
        fail "the menu's item did not open the history window"
    ;;
late_bar)
    start_omrivi Menüsáv
    wait_until_started
    start_bar
    wait_for items_registered 10 || fail "the late waybar did not get the tray item within a second"
    ;;
*) fail "no such check: $check" ;;
esac
echo "PASS"
