# Shared by the Wayland and GNOME desktop sessions: the test as an unprivileged user, with its
# processes bound to it. Source it first, with the session's own arguments.
#
# As root the test runs in a PID namespace of its own where it may: however it ends, the kernel
# ends every process that it started with it (the services its buses started included).
# Elsewhere the session's cleanup ends them one by one. Then it sets `user` (the command prefix
# that runs as `nobody` when root, nothing otherwise) and `as_user`, and makes $work (removed by
# the session's cleanup) with a private home and runtime folder in it, $home and $runtime, and
# the list $pids of processes that the cleanup ends.
#   needs: as root, setpriv, and unshare where PID namespaces are allowed

if [ "$(id -u)" = 0 ] && [ $$ != 1 ] &&
    unshare --pid --fork --kill-child --mount-proc true 2>/dev/null; then
    exec unshare --pid --fork --kill-child --mount-proc bash "$0" "$@"
fi

user=()
if [ "$(id -u)" = 0 ]; then
    command -v setpriv >/dev/null || { echo "skipped: no setpriv"; exit 77; }
    user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
# (Started in the background, a command runs through "${user[@]}" itself, so that $! is its pid.)
as_user() { "${user[@]}" "$@"; }

work=$(mktemp -d)
chmod 711 "$work"
home="$work/user/home"
runtime="$work/user/runtime"
mkdir -p "$home" "$runtime"
chmod 700 "$work/user" "$home" "$runtime"
pids=()
# Until the session sets its own cleanup.
trap 'rm -rf "$work"' EXIT
