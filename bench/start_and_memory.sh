#!/usr/bin/env bash
# Start-up of the command line and memory of the headless monitor, each beside a baseline
# measured in the same run:
#   - `omrivi --version` beside a plain C++ program that prints one line (built here);
#   - `omrivi --probe` beside the bare exchange: the same four messages piped into the same
#     real `codex` tool (the one the peer tests install), in a home where nobody is signed in,
#     without a network;
#   - `omrivi --self-test` beside a program that links Qt Core, Gui and DBus and does nothing,
#     and beside one that links only the libraries of the monitor library, where the self-check
#     runs (Core, DBus; both built here);
#   - the resident memory of `omrivi --headless` when idle (bench/headless_idle.sh) beside a
#     program that links the same Qt libraries as the monitor library (Core, DBus), asks for
#     the session bus as the monitor does and does nothing but run its event loop (built here),
#     in the monitor's environment (no session bus to reach), and where the difference goes,
#     mapping by mapping.
#
#   bench/start_and_memory.sh [build/omrivi] [runs]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
binary=$(realpath "${1:-build/omrivi}")
runs=${2:-30}
work=$(mktemp -d)
baseline_pid=
cleanup() {
    [ -n "$baseline_pid" ] && kill "$baseline_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/plain.cpp" <<'CPP'
#include <cstdio>
int main() { std::puts("plain 0.1.0"); }
CPP
cat >"$work/qt_idle.cpp" <<'CPP'
#include <QCoreApplication>
#include <QDBusConnection>
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    (void)QDBusConnection::sessionBus();  // a bus connection, as the monitor's sleep watch has
    return application.exec();
}
CPP
cat >"$work/qt_nothing.cpp" <<'CPP'
#include <QColor>
#include <QDBusConnection>
int main() {
    // Referenced, so that each library is linked and loaded; nothing is called.
    volatile auto bus = &QDBusConnection::sessionBus;
    volatile auto color = &QColor::fromRgbF;
    (void)bus;
    (void)color;
}
CPP
cat >"$work/qt_core_nothing.cpp" <<'CPP'
#include <QDBusConnection>
int main() {
    volatile auto bus = &QDBusConnection::sessionBus;  // linked and loaded; never called
    (void)bus;
}
CPP
g++ -O2 -std=c++20 "$work/plain.cpp" -o "$work/plain"
g++ -O2 -std=c++20 -fPIC "$work/qt_core_nothing.cpp" -o "$work/qt_core_nothing" -Wl,--no-as-needed \
    $(pkg-config --cflags --libs Qt6Core Qt6DBus)
g++ -O2 -std=c++20 -fPIC "$work/qt_nothing.cpp" -o "$work/qt_nothing" -Wl,--no-as-needed \
    $(pkg-config --cflags --libs Qt6Core Qt6Gui Qt6DBus)
g++ -O2 -std=c++20 -fPIC "$work/qt_idle.cpp" -o "$work/qt_idle" $(pkg-config --cflags --libs Qt6Core Qt6DBus)

source "$here/timing.sh"

version() { "$binary" --version; }
plain() { "$work/plain"; }
compare "omrivi --version" version plain "plain program"

# The self-check over preferences and a temporary folder of its own.
mkdir -p "$work/self-test/tmp"
self_test() { HOME="$work/self-test" XDG_CONFIG_HOME="$work/self-test/config" TMPDIR="$work/self-test/tmp" "$binary" --self-test; }
qt_nothing() { "$work/qt_nothing"; }
compare "omrivi --self-test" self_test qt_nothing "do-nothing Qt program"
qt_core_nothing() { "$work/qt_core_nothing"; }
compare "omrivi --self-test" self_test qt_core_nothing "do-nothing Qt Core and DBus program"

codex="${XDG_CACHE_HOME:-$HOME/.cache}/omrivi-peer/node_modules/.bin/codex"
if [ -x "$codex" ] && unshare -n true 2>/dev/null; then
    mkdir -p "$work/home/.local/bin"
    ln -s "$codex" "$work/home/.local/bin/codex"
    messages='{"id":1,"method":"initialize","params":{"clientInfo":{"name":"omrivi","version":"0"}}}
{"method":"initialized"}
{"id":2,"method":"account/rateLimits/read"}
{"id":3,"method":"account/read","params":{}}'
    probe() { env -u CODEX_HOME HOME="$work/home" unshare -n "$binary" --probe; }
    bare() { printf '%s\n' "$messages" | env -u CODEX_HOME HOME="$work/home" unshare -n "$codex" app-server --stdio; }
    probe >/dev/null 2>&1 || true  # the tool's first start writes its home
    compare "omrivi --probe with the real codex" probe bare "bare exchange"
else
    echo "omrivi --probe: skipped (no real codex in the peer cache, or no network namespace)"
fi

env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_RUNTIME_DIR HOME="$work" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" "$work/qt_idle" &
baseline_pid=$!
headless=$(bash "$here/headless_idle.sh" "$binary" 20 "$baseline_pid")
sed -n '/^    more /,$p' <<<"$headless"
monitor_kib=$(sed -n 's/^resident memory: \([0-9]*\) KiB.*/\1/p' <<<"$headless")
baseline_kib=$(awk '$1 == "VmRSS:" { print $2 }' "/proc/$baseline_pid/status")
echo "omrivi --headless idle: $monitor_kib KiB resident; do-nothing Qt program: $baseline_kib KiB; ratio $(ratio "$monitor_kib" "$baseline_kib")"
