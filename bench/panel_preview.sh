#!/usr/bin/env bash
# `omrivi --panel-preview` as a whole process beside a minimal Qt program that renders one
# widget of the panel's size (1004 × 210 points) off-screen at two pixels a point to a PNG file
# (built here), then the cost of one panel rebuild (bench/dashboard_bench.cpp).
#
#   bench/panel_preview.sh [build/omrivi] [runs]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
binary=$(realpath "${1:-build/omrivi}")
runs=${2:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/minimal.cpp" <<'CPP'
#include <QApplication>
#include <QImage>
#include <QLabel>
int main(int argc, char** argv) {
    static int qtArgc = 3;
    static char name[] = "minimal", option[] = "-platform", platform[] = "offscreen";
    static char* qtArgv[] = {name, option, platform, nullptr};
    QApplication application(qtArgc, qtArgv);
    QLabel label("Frissítés");
    label.resize(1004, 210);
    QImage image(label.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    label.render(&image);
    return image.save(argv[1], "PNG") ? 0 : 1;
}
CPP
g++ -O2 -std=c++20 -fPIC "$work/minimal.cpp" -o "$work/minimal" \
    $(pkg-config --cflags --libs Qt6Widgets)

source "$here/timing.sh"
export HOME="$work" XDG_CONFIG_HOME="$work/config"
preview() { "$binary" --panel-preview "$work/panel.png"; }
minimal() { "$work/minimal" "$work/minimal.png"; }
compare "omrivi --panel-preview" preview minimal "minimal Qt widget to PNG"

rebuild_bench="$(dirname "$binary")/bench/dashboard_bench"
if [ -x "$rebuild_bench" ]; then
    "$rebuild_bench" --benchmark_min_time=1 2>/dev/null | grep -E '^(rebuild|Benchmark)'
else
    echo "panel rebuild: skipped (no $rebuild_bench; configure with -DOMRIVI_BENCH=ON)"
fi
