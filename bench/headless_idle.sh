#!/usr/bin/env bash
# Resident memory and CPU time of `omrivi --headless` over a minute at an interval of one
# minute, against fake `codex` and `agy` tools that answer at once and a Claude account without
# credentials. Between two refreshes the program must not run at all: no polling, only the
# refresh timers. The idle figures are taken from just after the first refresh to just before
# the second one.
#
# With the process id of a baseline program, it also says where the idle monitor's memory goes
# beside that program's, mapping by mapping (bench/mappings.sh).
#
#   bench/headless_idle.sh [build/omrivi] [seconds] [baseline pid]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
binary=$(realpath "${1:-build/omrivi}")
seconds=${2:-60}
baseline=${3:-}
home=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT

source "$here/fake_tools.sh"
printf '[General]\ninterval=1\n' >"$home/.config/Omrivi/Omrivi.conf"

# CPU time of the process and all its threads, in clock ticks (user + system).
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
# Context switches of all threads: every wake-up of any thread counts.
switches() { cat /proc/"$pid"/task/*/status | awk '/ctxt_switches/ { n += $2 } END { print n }'; }
kib() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$pid/status"; }
now() { date +%s.%N; }

start=$(now)
# Everything the monitor keeps stays in the temporary home, and no bus is reached: the signed-out
# Claude account must not show a notification on the desktop of whoever measures. Its poller lock
# too, so that a monitor of whoever measures does not make it stand by.
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_RUNTIME_DIR HOME="$home" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-bus" "$binary" --headless >/dev/null 2>&1 &
pid=$!
until [ -s "$home/.local/share/Omrivi/status.json" ] && [ "$(wc -l <"$home/runs" 2>/dev/null || echo 0)" -ge 2 ]; do
    sleep 0.1
done
sleep 2
idle_from=$(now) idle_ticks=$(ticks) idle_switches=$(switches)
# Just before the first timer (60 s after the first results).
sleep $(awk -v s="$start" -v n="$(now)" -v d="$seconds" 'BEGIN { w = s + d - 1 - n; print (w > 0 ? w : 0) }')
idle_to=$(now) idle_ticks_end=$(ticks) idle_switches_end=$(switches)
[ -n "$baseline" ] && mappings=$(bash "$here/mappings.sh" "$pid" "$baseline")
sleep 4
end_ticks=$(ticks)
hz=$(getconf CLK_TCK)

awk -v a="$idle_from" -v b="$idle_to" -v t="$((idle_ticks_end - idle_ticks))" \
    -v c="$((idle_switches_end - idle_switches))" -v hz="$hz" \
    'BEGIN { printf "idle for %.1f s: CPU %.3f s, %d context switches\n", b - a, t / hz, c }'
awk -v t="$end_ticks" -v hz="$hz" 'BEGIN { printf "CPU since the start (two rounds of refreshes): %.3f s\n", t / hz }'
echo "tool runs: $(wc -l <"$home/runs")"
echo "resident memory: $(kib VmRSS) KiB (peak $(kib VmHWM) KiB)"
[ -n "$baseline" ] && echo "$mappings" || true
