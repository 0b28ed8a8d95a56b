#!/usr/bin/env bash
# The tray's picture as real trays show it, on bars of every shade: one program under Xvfb, and
# an XEmbed tray (trayer) tinted black, #202020, mid-grey and #f0f0f0 at the icon sizes such trays
# give, 16 and 22 px, one after another, each taking the icon over from the one before. In every
# tray the picture must stand out from the bar across half its width or more: the robot (the
# upper part of the icon; at 16 px, where the pill stands alone, the whole picture), and not only
# its eyes. The trays' pictures, magnified four times, make the contact sheet
# SCREENSHOT_FOLDER/tray-robot-on-bars.png.
#
#   tray_on_bars.sh OMRIVI_BINARY [SCREENSHOT_FOLDER]
source "$(dirname "$0")/desktop_session.sh"
command -v trayer >/dev/null && command -v montage >/dev/null || { echo "skipped: no trayer"; exit 77; }
shots=${2:-$work}
mkdir -p "$shots"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"

start_omrivi
wait_for '[ -n "$(panel_window)" ]' 100 || fail "the program did not start"

# The lightness (0-255) of every pixel of a region of the screen, one "x y lightness" a line.
lightness_of() {
    convert "$work/screen.png" -crop "$1" +repage -colorspace gray -depth 8 txt:- |
        awk -F'[ ,:()]+' 'NR > 1 { print $1, $2, $4 }'
}

cells=()
for tint in 000000 202020 808080 f0f0f0; do
    for size in 16 22; do
        # trayer leaves a pixel above and below its icons.
        trayer --edge top --align left --widthtype request --height $((size + 2)) \
            --SetDockType true --transparent true --alpha 0 --tint "0x$tint" >>"$work/trayer.out" 2>&1 &
        tray=$!
        pids+=($tray)
        wait_for '[ -n "$(icon_window)" ]' 100 || fail "no icon in the #$tint tray of $size px"
        eval "$(xdotool getwindowgeometry --shell "$(icon_window)")"
        [ "$HEIGHT" = "$size" ] || fail "the #$tint tray gave the icon $HEIGHT px, not $size"
        # The figures of the fake tools arrive once: wait for the pill's green.
        green() {
            import -window root "$work/screen.png" 2>/dev/null
            convert "$work/screen.png" -crop "${WIDTH}x$HEIGHT+$X+$Y" txt:- |
                awk -F'[(),]' 'NR > 1 && $3 < 110 && $4 > 160 && $5 < 150 { n++ } END { print n + 0 }'
        }
        wait_for '[ "$(green)" -gt 5 ]' 100 || fail "the #$tint tray of $size px shows no pill"
        bar=$(lightness_of "1x1+$((X - 1))+$((Y + size / 2))" | awk '{ print $3 }')
        # The robot above the pill (the pill takes the lower 45 %), or the pill alone.
        rows=$((size < 20 ? size : size * 55 / 100))
        read -r left right < <(lightness_of "${WIDTH}x$rows+$X+$Y" |
            awk -v bar="$bar" 'function abs(v) { return v < 0 ? -v : v }
                abs($3 - bar) >= 100 { if (!n++ || $1 < l) l = $1; if ($1 > r) r = $1 }
                END { print (n ? l : 0), (n ? r : -1) }')
        spread=$((right - left + 1))
        [ $((spread * 2)) -ge "$size" ] ||
            fail "on the #$tint bar at $size px the picture stands out over $spread px of $size"
        convert "$work/screen.png" -crop "$((X + WIDTH + 1))x$((size + 2))+0+0" +repage \
            -filter point -resize 400% "$work/cell-$tint-$size.png"
        cells+=(-label "#$tint, $size px" "$work/cell-$tint-$size.png")
        kill "$tray"
        wait "$tray" 2>/dev/null || true
        wait_for '[ -z "$(icon_window)" ]' 50 || fail "the icon stayed after its tray ended"
    done
done
montage "${cells[@]}" -tile 2x4 -geometry +12+8 -background '#c8c8c8' -font DejaVu-Sans \
    -pointsize 14 -depth 8 "$shots/tray-robot-on-bars.png"
echo "PASS"
