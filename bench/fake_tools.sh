# The fake `codex` and `agy` tools of the benchmarks, in $home/.local/bin where the program looks
# first: each answers at once (Codex 31 % used, Antigravity 74.5 % left) and counts its runs in
# $home/runs. Source it with $home set.
mkdir -p "$home/.local/bin" "$home/.config/Omrivi"
cat >"$home/.local/bin/codex" <<'FAKE'
#!/bin/sh
echo run >>"$HOME/runs"
while IFS= read -r line; do
    case "$line" in
    *'"id":1'*) echo '{"id":1,"result":{}}' ;;
    *'"id":2'*) echo '{"id":2,"result":{"rateLimits":{"limitId":"codex","primary":{"usedPercent":31,"windowDurationMins":300,"resetsAt":1789828525}}}}' ;;
    *'"id":3'*) echo '{"id":3,"result":{"account":{"planType":"plus"}}}' ;;
    esac
done
FAKE
cat >"$home/.local/bin/agy" <<'FAKE'
#!/bin/sh
echo run >>"$HOME/runs"
echo '{"status":"SUCCESS","command":{"name":"usage","data":{"groups":[{"name":"Gemini Models","buckets":[{"id":"gemini-5h","window":"5h","remaining_fraction":0.7454,"reset_time":"2026-11-23T14:41:24Z"}]}]}}}'
FAKE
chmod +x "$home/.local/bin/codex" "$home/.local/bin/agy"
