#!/usr/bin/env bash
# The tray application under Xvfb with an XEmbed tray host (trayer), fake tools answering 31 %:
# the icon shows the percentage's green pill, a click opens the panel under it and a second one
# closes it, the context menu opens the history window, a second start brings the panel up and exits 0, switching to the "Dock" mode takes
# the icon out of the tray, and SIGTERM ends everything within two seconds.
#
#   tray_xembed.sh OMRIVI_BINARY [SCREENSHOT_FOLDER]
source "$(dirname "$0")/desktop_session.sh"
command -v trayer >/dev/null || { echo "skipped: no trayer"; exit 77; }
shots=${2:-$work}
# No session bus: the XEmbed path alone, whatever runs around the test.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
mkdir -p "$shots"

start_trayer || start_trayer || start_trayer || fail "trayer did not start: $(cat "$work/trayer.out")"

start_omrivi
wait_for '[ -n "$(icon_window)" ]' 100 || fail "no tray icon appeared"
icon=$(icon_window)
eval "$(xdotool getwindowgeometry --shell "$icon")"
icon_x=$X icon_y=$Y icon_w=$WIDTH icon_h=$HEIGHT

# The green pill of 31 % used appears once the fake tool has answered.
green_pixels() {
    import -window root "$work/screen.png" 2>/dev/null
    convert "$work/screen.png" -crop "${icon_w}x${icon_h}+${icon_x}+${icon_y}" txt:- |
        awk -F'[(),]' 'NR > 1 && $3 < 110 && $4 > 160 && $5 < 150 { n++ } END { print n + 0 }'
}
wait_for '[ "$(green_pixels)" -gt 10 ]' 150 || { import -window root "$shots/no-pill.png"; xwininfo -root -tree > "$shots/tree.txt"; fail "the icon never showed the green pill ($icon_w x $icon_h at $icon_x,$icon_y)"; }
import -window root "$shots/tray-icon.png"

# A click opens the panel under the icon, kept 10 points inside the screen.
xdotool mousemove $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click 1
wait_for panel_visible 50 || fail "a click did not open the panel"
eval "$(xdotool getwindowgeometry --shell "$(panel_window)")"
margin=14  # the shadow around the panel
[ $((Y + margin)) -ge $((icon_y + icon_h)) ] || fail "the panel is not under the icon (y $Y)"
[ $((X + WIDTH - margin)) -le $((1280 - 10)) ] || fail "the panel leaves the screen (x $X)"
sleep 0.3
import -window root "$shots/tray-with-panel.png"

xdotool mousemove $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click 1
wait_for '! panel_visible' 50 || fail "a second click did not close the panel"

# The context menu's third entry opens the shown source's history window.
xdotool mousemove $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click 3
sleep 0.5
xdotool key Down Down Down Return
wait_for 'xdotool search --onlyvisible --name "^GPT · Előzmények$"' 50 ||
    fail "the tray menu did not open the history window"
import -window root "$shots/history.png"
for id in $(xdotool search --onlyvisible --name '^GPT · Előzmények$'); do
    xdotool windowfocus "$id" 2>/dev/null || true
done
xdotool key Escape
wait_for '! xdotool search --onlyvisible --name "^GPT · Előzmények$"' 50 ||
    fail "Escape did not close the history window"

# A second start shows the running panel and ends at once with status 0.
second_status=0
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u WAYLAND_DISPLAY HOME="$home" \
    XDG_RUNTIME_DIR="$work/runtime" timeout 10 "$binary" >/dev/null 2>&1 || second_status=$?
[ "$second_status" = 0 ] || fail "the second start ended with $second_status"
wait_for panel_visible 50 || fail "the second start did not bring the panel up"

# The "Dock" segment: the middle one of the display row in the settings column, which follows
# three cards (Codex, the default Claude account, Gemini).
eval "$(xdotool getwindowgeometry --shell "$(panel_window)")"
column=$((12 + 3 * 186))
segment_x=$((X + margin + column + 10 + 18 + 8 + 2 + 60 + 2 + 30))
segment_y=$((Y + margin + 12 + 10 + 2 + 11))
xdotool mousemove "$segment_x" "$segment_y" click 1
wait_for '[ -z "$(icon_window)" ]' 50 || fail "the Dock mode kept the tray icon"
grep -q '^mode=Dock' "$home/.config/Omrivi/Omrivi.conf" || fail "the mode was not stored"
# The window is made afresh as a normal one: its properties arrive a moment later.
wait_for 'xprop -id "$(panel_window)" _NET_WM_WINDOW_TYPE | grep -q NORMAL' 50 ||
    fail "the Dock mode's panel is not a normal window with a taskbar entry"
wait_for 'xprop -id "$(panel_window)" _NET_WM_ICON | grep -q "Icon (128 x 128)"' 50 ||
    fail "the taskbar entry has no gauge for its icon"

# SIGTERM: the program and every tool it started are gone within two seconds.
ends_on_sigterm "$omrivi_pid"
echo "PASS"
