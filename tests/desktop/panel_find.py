#!/usr/bin/env python3
"""Finds the panel on a Wayland desktop for the desktop tests.

  panel_find.py pixels SCREEN.ppm       the panel's rectangle on a screenshot (grim -t ppm), found
                                        by its dark blue background whatever kind of surface it
                                        is: "x y width height", or "none"
  panel_find.py colour SCREEN.ppm RRGGBB TOP BOTTOM
                                        how many pixels of exactly that colour the rows from TOP
                                        up to BOTTOM hold
  panel_find.py light SCREEN.ppm X Y WIDTH HEIGHT
                                        how many pixels of that rectangle are light (a menu's or
                                        a tooltip's background; the panel has none)
  panel_find.py window < TREE.json      the panel among sway's windows (swaymsg -t get_tree):
                                        "x y width height" of the visible one, or nothing
"""

import json
import re
import sys

STEP = 4  # the screenshot is sampled every fourth pixel in both directions
MIN_RUN = 20  # samples of a row or column that make it part of the panel (80 pixels)


def read_ppm(path):
    with open(path, "rb") as image:
        data = image.read()
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not header:
        sys.exit(f"panel_find: {path} is not a binary PPM image")
    return int(header.group(1)), int(header.group(2)), data[header.end():]


def panel_background(red, green, blue):
    # The panel's gradient runs from (18, 26, 43) at the top to (7, 11, 20) at the bottom.
    return red <= 22 and green <= 30 and 16 <= blue <= 48 and blue >= red + 8


def pixels(path):
    width, height, data = read_ppm(path)
    hits = []
    for y in range(0, height, STEP):
        row = y * width * 3
        for x in range(0, width, STEP):
            at = row + x * 3
            if panel_background(data[at], data[at + 1], data[at + 2]):
                hits.append((x, y))
    rows, columns = {}, {}
    for x, y in hits:
        rows[y] = rows.get(y, 0) + 1
        columns[x] = columns.get(x, 0) + 1
    inside = [(x, y) for x, y in hits if rows[y] >= MIN_RUN and columns[x] >= MIN_RUN]
    if inside:
        left = min(x for x, _ in inside)
        top = min(y for _, y in inside)
        right = max(x for x, _ in inside) + STEP
        bottom = max(y for _, y in inside) + STEP
        print(left, top, right - left, bottom - top)
    else:
        print("none")


def colour(path, hex_colour, top, bottom):
    width, height, data = read_ppm(path)
    wanted = bytes.fromhex(hex_colour)
    count = 0
    for y in range(max(0, int(top)), min(height, int(bottom))):
        row = data[y * width * 3:(y + 1) * width * 3]
        count += sum(1 for x in range(0, len(row), 3) if row[x:x + 3] == wanted)
    print(count)


def light(path, left, top, wide, high):
    width, height, data = read_ppm(path)
    count = 0
    for y in range(max(0, int(top)), min(height, int(top) + int(high))):
        for x in range(max(0, int(left)), min(width, int(left) + int(wide))):
            at = (y * width + x) * 3
            count += min(data[at], data[at + 1], data[at + 2]) >= 200
    print(count)


def window():
    def walk(node):
        if node.get("name", "").startswith("Omrivi — ") and node.get("visible"):
            rect = node["rect"]
            print(rect["x"], rect["y"], rect["width"], rect["height"])
            return True
        return any(walk(child) for child in node.get("nodes", []) + node.get("floating_nodes", []))

    walk(json.load(sys.stdin))


if __name__ == "__main__":
    command, arguments = sys.argv[1], sys.argv[2:]
    {"pixels": pixels, "colour": colour, "light": light, "window": window}[command](*arguments)
