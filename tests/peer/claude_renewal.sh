#!/usr/bin/env bash
# Omrivi and the real `claude` tool from the npm registry renewing the same Claude login,
# offline: in a private network and mount namespace the tool's hosts resolve to a local
# stand-in that it trusts through a test CA, and Omrivi's test program reaches the same
# stand-in by its plain address. Checks that
#   (a) after Omrivi's renewal the tool reports the same login, apart from its expiry;
#   (b) while the tool renews, Omrivi waits for it, spends no token and uses the tool's;
#   (c) both started together, over runs at staggered moments, spend exactly one token and
#       end holding the same one;
#   (d) `omrivi --headless` told to end while its token request is out still stores the
#       token that the answer brings (the server has spent the old refresh token by then);
#   (e) `omrivi --probe-claude` stopped with Ctrl-C while its token request is out leaves no
#       lock behind, so the tool renews at once rather than waiting for stale locks.
set -u
renew=$1
omrivi=$2
here=$(cd "$(dirname "$0")" && pwd)
cache="${XDG_CACHE_HOME:-$HOME/.cache}/omrivi-peer"
claude="$cache/node_modules/.bin/claude"

skip() {
    echo "SKIPPED: $1"
    exit 77
}

if [ "${3:-}" != --inside ]; then
    command -v npm >/dev/null 2>&1 || skip "npm is not available, so the real claude tool cannot be installed"
    for tool in python3 openssl unshare ip mount; do
        command -v "$tool" >/dev/null 2>&1 || skip "$tool is not available"
    done
    [ "$(id -u)" = 0 ] || skip "a private network namespace with its own /etc/hosts needs root"
    if [ ! -x "$claude" ]; then
        mkdir -p "$cache"
        if ! timeout 300 npm install --no-audit --no-fund --prefix "$cache" @anthropic-ai/claude-code \
            >"$cache/npm-claude.log" 2>&1; then
            skip "npm could not install @anthropic-ai/claude-code (see $cache/npm-claude.log)"
        fi
    fi
    exec timeout 500 unshare --net --mount bash "$0" "$renew" "$omrivi" --inside
fi

# ---- inside the namespaces: only loopback exists ----
work=$(mktemp -d)
home="$work/home"
standin_pid=
cleanup() {
    [ -n "$standin_pid" ] && kill "$standin_pid" 2>/dev/null && wait "$standin_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
ip link set lo up
printf '127.0.0.1 localhost\n127.0.0.1 platform.claude.com api.anthropic.com claude.ai statsig.anthropic.com\n' \
    >"$work/hosts"
mount --bind "$work/hosts" /etc/hosts

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/ca.key" -out "$work/ca.pem" -days 2 \
    -subj /CN=omrivi-peer-ca 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout "$work/server.key" -out "$work/server.csr" \
    -subj /CN=platform.claude.com 2>/dev/null
printf 'subjectAltName=DNS:platform.claude.com,DNS:api.anthropic.com,DNS:claude.ai,DNS:statsig.anthropic.com\n' \
    >"$work/ext.cnf"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
    -out "$work/server.pem" -days 2 -extfile "$work/ext.cnf" 2>/dev/null

# Omrivi's own program trusts the system's certificate list: add the test CA to it, here only.
cat /etc/ssl/certs/ca-certificates.crt "$work/ca.pem" >"$work/ca-certificates.crt"
mount --bind "$work/ca-certificates.crt" /etc/ssl/certs/ca-certificates.crt

token_url=http://127.0.0.1:8080/v1/oauth/token
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# standin DELAY: a fresh stand-in and log that answers token requests after DELAY seconds.
standin() {
    [ -n "$standin_pid" ] && kill "$standin_pid" 2>/dev/null && wait "$standin_pid" 2>/dev/null
    : >"$work/log"
    python3 "$here/claude_standin.py" "$work/log" "$work/server.pem" "$work/server.key" "$1" \
        >"$work/standin.out" 2>&1 &
    standin_pid=$!
    for _ in $(seq 100); do
        grep -q ready "$work/standin.out" && return
        sleep 0.1
    done
    fail "the stand-in did not start: $(cat "$work/standin.out")"
    exit 1
}

# login EXPIRES-IN: a throw-away home signed in, its token expiring that many seconds from now.
login() {
    rm -rf "$home"
    mkdir -p "$home/.claude"
    python3 - "$home" "$1" <<'PY'
import json, os, sys, time
home, expires_in = sys.argv[1], float(sys.argv[2])
record = {"claudeAiOauth": {"accessToken": "sk-ant-oat01-before", "refreshToken": "sk-ant-ort01-before",
                            "expiresAt": int((time.time() + expires_in) * 1000),
                            "scopes": ["user:inference", "user:profile"], "subscriptionType": "max",
                            "rateLimitTier": "default_claude_max_20x"},
          "otherMember": {"kept": True}}
path = home + "/.claude/.credentials.json"
with open(path, "w") as f:
    json.dump(record, f)
os.chmod(path, 0o600)
account = {"oauthAccount": {"accountUuid": "00000000-0000-4000-8000-000000000001",
                            "emailAddress": "peer@example.com",
                            "organizationUuid": "00000000-0000-4000-8000-000000000002",
                            "organizationName": "Peer Test", "organizationType": "claude_max"},
           "hasCompletedOnboarding": True}
with open(home + "/.claude.json", "w") as f:
    json.dump(account, f)
PY
}

tool() {
    env -i PATH=/usr/bin:/bin HOME="$home" NODE_EXTRA_CA_CERTS="$work/ca.pem" \
        timeout 60 "$claude" "$@" </dev/null
}

stored_token() {
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["claudeAiOauth"]["accessToken"])' \
        "$home/.claude/.credentials.json"
}
token_requests() { grep -c '"/v1/oauth/token"' "$work/log"; }
# The bearer token of the tool's last request to the stand-in.
tools_last_token() { grep -o '"auth": "Bearer [^"]*"' "$work/log" | tail -1 | sed 's/.*Bearer \(.*\)"/\1/'; }

echo "claude $("$claude" --version 2>/dev/null)"

# (a) The tool sees the same login after Omrivi renewed it.
standin 0
login 3600
tool auth status --json >"$work/before.json" || fail "(a) auth status failed before the renewal"
login -1000
"$renew" "$home" "$token_url" >"$work/omrivi.token" 2>"$work/omrivi.err" ||
    fail "(a) Omrivi's renewal failed: $(cat "$work/omrivi.err")"
tool auth status --json >"$work/after.json" || fail "(a) auth status failed after the renewal"
python3 - "$work/before.json" "$work/after.json" <<'PY' || fail "(a) the tool reports another login after Omrivi's renewal"
import json, sys
before, after = (json.load(open(p)) for p in sys.argv[1:3])
for status in (before, after):
    status.pop("loginExpiresAt", None)
if before != after:
    print("before:", before)
    print("after: ", after)
    sys.exit(1)
PY
[ "$(token_requests)" = 1 ] || fail "(a) expected one token request, saw $(token_requests)"
[ "$(stored_token)" = "$(cat "$work/omrivi.token")" ] || fail "(a) the file does not hold Omrivi's token"
[ "$(stat -c %a "$home/.claude/.credentials.json")" = 600 ] || fail "(a) the file is no longer 0600"
grep -q '"otherMember": {"kept": true}' "$home/.claude/.credentials.json" ||
    grep -q '"otherMember":{"kept":true}' "$home/.claude/.credentials.json" || fail "(a) a member was lost"
echo "(a) done: $(token_requests) token request"

# (b) Omrivi comes while the tool renews: it waits and takes the tool's token.
standin 2
login -1000
tool auth status --json >/dev/null 2>&1 &
tool_pid=$!
for _ in $(seq 100); do
    [ -d "$home/.claude/.oauth_refresh.lock" ] && break
    sleep 0.05
done
[ -d "$home/.claude/.oauth_refresh.lock" ] || fail "(b) the tool took no lock"
"$renew" "$home" "$token_url" >"$work/omrivi.token" 2>"$work/omrivi.err" ||
    fail "(b) Omrivi failed: $(cat "$work/omrivi.err")"
wait "$tool_pid"
[ "$(token_requests)" = 1 ] || fail "(b) expected one token request, saw $(token_requests)"
[ "$(cat "$work/omrivi.token")" = sk-ant-oat01-standin-1 ] || fail "(b) Omrivi does not hold the tool's token"
[ "$(stored_token)" = sk-ant-oat01-standin-1 ] || fail "(b) the file does not hold the tool's token"
echo "(b) done: $(token_requests) token request"

# (c) Both at once, Omrivi started at moments that sweep the tool's own start-up.
for offset in 0 0.25 0.5 0.75 1 1.25 1.5 1.75 2; do
    standin 0.5
    login -1000
    tool -p hello >"$work/tool.out" 2>&1 &
    tool_pid=$!
    sleep "$offset"
    "$renew" "$home" "$token_url" >"$work/omrivi.token" 2>"$work/omrivi.err" ||
        fail "(c) at $offset s Omrivi failed: $(cat "$work/omrivi.err")"
    wait "$tool_pid"
    spent=$(token_requests)
    ours=$(cat "$work/omrivi.token")
    echo "(c) Omrivi $offset s after the tool: $spent token request(s)"
    [ "$spent" = 1 ] || fail "(c) at $offset s: expected one token request, saw $spent"
    [ "$(stored_token)" = "$ours" ] || fail "(c) at $offset s: the file does not hold Omrivi's token"
    [ "$(tools_last_token)" = "$ours" ] || fail "(c) at $offset s: the tool ended with another token"
done

# (d) The headless monitor ends while its token request is out; the answer comes a second
# after the request.
standin 1
login -1000
env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    "$omrivi" --headless >"$work/headless.out" 2>&1 </dev/null &
monitor=$!
for _ in $(seq 200); do
    [ "$(token_requests)" -ge 1 ] && break
    sleep 0.05
done
[ "$(token_requests)" = 1 ] || fail "(d) the monitor sent no token request"
kill -TERM "$monitor"
for _ in $(seq 100); do
    kill -0 "$monitor" 2>/dev/null || break
    sleep 0.05
done
kill -0 "$monitor" 2>/dev/null && { fail "(d) the monitor still runs 5 s after SIGTERM"; kill -KILL "$monitor"; }
wait "$monitor"
status=$?
[ "$status" = 0 ] || fail "(d) the monitor ended with status $status: $(cat "$work/headless.out")"
[ "$(stored_token)" = sk-ant-oat01-standin-1 ] || fail "(d) the renewed token was not stored before the exit"
echo "(d) done: the file holds $(stored_token | sed 's/-[0-9]*$/-N/')"

# (e) Ctrl-C on the probe while the stand-in holds its token request; then the tool renews.
standin 60
login -1000
env -i PATH=/usr/bin:/bin HOME="$home" "$omrivi" --probe-claude >"$work/probe.out" 2>&1 </dev/null &
probe=$!
for _ in $(seq 200); do
    [ "$(token_requests)" -ge 1 ] && break
    sleep 0.05
done
[ "$(token_requests)" = 1 ] || fail "(e) the probe sent no token request"
[ -d "$home/.claude/.oauth_refresh.lock" ] || fail "(e) the probe held no lock while its request was out"
kill -INT "$probe"
wait "$probe"
for lock in .claude/.oauth_refresh.lock .claude/.oauth_refresh.lock.owner .claude.lock \
    .claude/.storage-write.lock; do
    [ -e "$home/$lock" ] || [ -L "$home/$lock" ] && fail "(e) $lock was left behind"
done
standin 0
tool -p hello >"$work/tool.out" 2>&1
[ "$(token_requests)" = 1 ] || fail "(e) the tool did not renew after the probe's Ctrl-C: $(cat "$work/tool.out")"
[ "$(stored_token)" = sk-ant-oat01-standin-1 ] || fail "(e) the file does not hold the tool's token"
echo "(e) done: the tool renewed with $(token_requests) token request"
exit $failed
