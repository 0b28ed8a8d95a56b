# Shared by the X11 and the Wayland desktop sessions: the fake Codex and Antigravity tools in
# $home/.local/bin, where the program looks first, the preferences of a user who has started it
# before, and the helpers wait_for and ends_on_sigterm. Each tool writes its pid to $home/pids,
# so that a test can tell that none outlived the program. Source it with $home set; `fail` is
# the session's own.

mkdir -p "$home/.local/bin" "$home/.config/Omrivi"
# The Codex tool answers 31 % used, resetting in 2 h 14 min; the Antigravity tool 26 %.
cat >"$home/.local/bin/codex" <<'TOOL'
#!/bin/sh
echo $$ >> "$HOME/pids"
resets=$(( $(date +%s) + 8040 ))
while IFS= read -r line; do
    case "$line" in
    *'"id":1'*) echo '{"id":1,"result":{}}' ;;
    *'"id":2'*) echo '{"id":2,"result":{"rateLimits":{"limitId":"codex","primary":{"usedPercent":31,"windowDurationMins":300,"resetsAt":'$resets'}}}}' ;;
    *'"id":3'*) echo '{"id":3,"result":{"account":{"planType":"plus"}}}' ;;
    esac
done
TOOL
cat >"$home/.local/bin/agy" <<'TOOL'
#!/bin/sh
echo $$ >> "$HOME/pids"
resets=$(date -u -d '+3 hours 10 minutes' +%Y-%m-%dT%H:%M:%SZ)
echo '{"status":"SUCCESS","command":{"name":"usage","data":{"groups":[{"name":"Gemini Models","buckets":[{"id":"gemini-5h","window":"5h","remaining_fraction":0.74,"reset_time":"'$resets'"}]}]}}}'
TOOL
chmod +x "$home/.local/bin/codex" "$home/.local/bin/agy"
printf '[General]\nwelcomed=true\nloginConfigured=true\n' >"$home/.config/Omrivi/Omrivi.conf"

# Waits up to $2 tenths of a second for the command $1 to succeed.
wait_for() {
    for _ in $(seq "${2:-100}"); do eval "$1" >/dev/null 2>&1 && return 0; sleep 0.1; done
    echo "timed out waiting for: $1" >&2
    return 1
}

# SIGTERM to the program $1: it and every tool it started are gone within two seconds, and it
# ends with status 0.
ends_on_sigterm() {
    local pid=$1 status=0
    kill -TERM "$pid"
    for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "still running two seconds after SIGTERM"
    wait "$pid" || status=$?
    [ "$status" = 0 ] || fail "SIGTERM ended the program with status $status"
    if [ -f "$home/pids" ]; then
        while read -r tool; do
            kill -0 "$tool" 2>/dev/null && fail "tool $tool outlived the program"
        done <"$home/pids"
    fi
    return 0
}
