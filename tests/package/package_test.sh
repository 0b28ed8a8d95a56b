#!/usr/bin/env bash
# The Debian package as a user gets it, checked by the ecosystem's own tools.
#
#   package_test.sh STEP BUILD_DIR WORK_DIR VERSION APP_ID
#
# STEP "build" makes the package from the build with CPack into WORK_DIR and unpacks it into
# WORK_DIR/root; the other steps check that package and that tree:
#   lintian     no error, and every override it honours is one the package ships
#   metadata    appstreamcli and desktop-file-validate accept the metadata and the desktop entry
#   run         the unpacked tree's omrivi runs, finding its libraries in that tree
#   manual      the manual page renders without a warning and lists what --help lists
#   completion  bash and fish complete the modes, the formats and the monitor's source keys
set -euo pipefail

step=$1 build=$2 work=$3 version=$4 app_id=$5
root=$work/root
arch=$(dpkg --print-architecture)
deb=$work/omrivi_${version}_${arch}.deb

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

case $step in
build)
    rm -rf "$work"
    mkdir -p "$work"
    cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
        fail "cpack failed: $(cat "$work/cpack.log")"
    [ -f "$deb" ] || fail "no $deb: $(ls "$work")"
    dpkg-deb -x "$deb" "$root"
    dpkg-deb -f "$deb" Package Version Architecture Depends >"$work/control"
    grep -qx "Version: $version" "$work/control" || fail "wrong version: $(cat "$work/control")"
    # The dependencies are computed: the C library and Qt's, which no one listed by hand.
    grep -q '^Depends: .*libc6 (>= .*libqt6widgets6' "$work/control" ||
        fail "the dependencies were not computed: $(cat "$work/control")"
    ;;

lintian)
    # As root lintian wants to be told that it may run; it unpacks into a folder of its own.
    out=$(lintian --allow-root --display-level '>=warning' --show-overrides "$deb" 2>&1) ||
        fail "lintian failed: $out"
    if grep -q '^E: ' <<<"$out"; then
        fail "lintian reports errors:\n$out"
    fi
    # Every override the package ships is one that applies (none left over from an old need).
    if grep -q 'unused-override' <<<"$out"; then
        fail "an override is no longer needed:\n$out"
    fi
    echo "$out"
    ;;

metadata)
    metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
    entry=$root/usr/share/applications/$app_id.desktop
    [ -f "$metainfo" ] || fail "no $metainfo"
    [ -f "$entry" ] || fail "no $entry"
    out=$(appstreamcli validate --no-net --explain "$metainfo" 2>&1) ||
        fail "appstreamcli refuses the metadata:\n$out"
    # The tree as a whole: the component's launchable is the desktop entry beside it.
    out=$(appstreamcli validate-tree --no-net "$root" 2>&1) ||
        fail "appstreamcli refuses the tree:\n$out"
    out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate refuses:\n$out"
    [ -z "$out" ] || fail "desktop-file-validate has something to say:\n$out"
    grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" ||
        fail "the metadata lacks the release $version"
    for lang in '' ' xml:lang="hu"'; do
        grep -q "<summary$lang>" "$metainfo" || fail "no summary$lang"
        grep -q "<p$lang>" "$metainfo" || fail "no description$lang"
    done
    ;;

run)
    home=$work/home
    rm -rf "$home"
    mkdir -p "$home"
    run() {
        env -i HOME="$home" PATH=/usr/bin:/bin XDG_CONFIG_HOME="$home/config" \
            XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" TMPDIR="$home" \
            "$root/usr/bin/omrivi" "$@"
    }
    [ "$(run --version)" = "omrivi $version" ] || fail "--version says: $(run --version)"
    out=$(run --self-test 2>&1) || fail "--self-test failed:\n$out"
    [ "$(grep -c '^PASS: ' <<<"$out")" = 5 ] || fail "--self-test printed:\n$out"
    # The libraries came from the tree, not from the build.
    libraries=$(env -i HOME="$home" LD_DEBUG=files "$root/usr/bin/omrivi" --self-test 2>&1 |
        grep -o 'file=[^ ]*omrivi-monitor.so' | sort -u)
    [ "$libraries" = "file=$root/usr/bin/../lib/omrivi/omrivi-monitor.so" ] ||
        fail "the monitor library came from: $libraries"
    grep -qx 'ExecStart="/usr/bin/omrivi" --headless' \
        "$root/usr/lib/systemd/user/omrivi.service" || fail "the unit does not run /usr/bin/omrivi"
    ;;

manual)
    page=$root/usr/share/man/man1/omrivi.1.gz
    [ -f "$page" ] || fail "no $page"
    # groff's own warnings, all of them, and those of man as lintian asks it.
    warnings=$( (zcat "$page" | groff -ww -k -man -Tutf8 -z) 2>&1)
    [ -z "$warnings" ] || fail "groff warns:\n$warnings"
    warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns:\n$warnings"
    text=$(zcat "$page" | groff -k -man -Tutf8 -P-cbou -rLL=300n -rHY=0 2>/dev/null)
    # Every mode of --help is on the page with the same arguments, and every option word
    # that --help names has its paragraph.
    help=$("$root/usr/bin/omrivi" --help)
    while read -r line; do
        grep -qF -- "$line" <<<"$text" || fail "the manual page lacks: $line"
    done < <(grep -E '^  --' <<<"$help" | sed -E 's/^  //; s/ {2,}.*//')
    for word in $(grep -oE -- '--[a-z-]+' <<<"$help" | sort -u); do
        grep -qE -- "^ +$word( |$)" <<<"$text" || fail "the manual page has no paragraph on $word"
    done
    for section in FILES ENVIRONMENT 'EXIT STATUS' EXAMPLES; do
        grep -qx "$section" <<<"$text" || fail "the manual page lacks $section"
    done
    for example in 'omrivi --status --follow' 'command=omrivi --status --format text' \
        "#(omrivi --status --format text)"; do
        grep -qF -- "$example" <<<"$text" || fail "the manual page lacks the example $example"
    done
    ;;

completion)
    data=$work/completion-data
    mkdir -p "$data/Omrivi"
    # The previews' files: a PNG beside another file, in the folder the shells run in.
    touch "$data/sheet.png" "$data/sheet.txt"
    cd "$data"
    # A monitor's snapshot: two Claude accounts (one with a space in its id) and buckets whose
    # keys are no source's.
    printf '%s\n' '{"version":1,"sources":[{"bucket":"codex","buckets":[{"key":"codex","used":3},{"key":"codex_other","used":1}],"key":"codex"},{"buckets":[{"key":"claude"}],"key":"claude:Claude Code-credentials"},{"buckets":[{"key":"claude"}],"key":"claude:Claude Code-credentials-3f2a"},{"buckets":[{"key":"gemini:flash"}],"key":"gemini"}]}' \
        >"$data/Omrivi/panel.json"
    # The words as bash hands them to a completion: a colon, one of its word breaks, is a word
    # of its own.
    bash_completes() {
        XDG_DATA_HOME=$data bash --norc --noprofile -c '
            source /usr/share/bash-completion/bash_completion
            source "$1"; shift
            COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
            COMP_WORDS=()
            for word in "$@"; do
                while [[ $word == *:* ]]; do
                    [ -n "${word%%:*}" ] && COMP_WORDS+=("${word%%:*}")
                    COMP_WORDS+=(":"); word=${word#*:}
                done
                [[ -n $word || ${#COMP_WORDS[@]} -eq 0 || ${COMP_WORDS[-1]} != ":" ]] &&
                    COMP_WORDS+=("$word")
            done
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            _omrivi omrivi "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            printf "%s\n" "${COMPREPLY[@]}"' \
            bash "$root/usr/share/bash-completion/completions/omrivi" "$@" | sort | paste -sd' '
    }
    # The words typed (the last one being completed), then what bash offers.
    while IFS='|' read -r typed expected; do
        # A space after a backslash stays in its word, as on the command line.
        read -ra words <<<"${typed//\\ /$'\x01'}"
        words=("${words[@]//$'\x01'/\\ }")
        [[ $typed == *' ' ]] && words+=("")
        got=$(bash_completes "${words[@]}")
        [ "$got" = "$expected" ] || fail "bash completes '$typed' to '$got', not '$expected'"
    done <<'EOF'
omrivi --st|--status
omrivi --pro|--probe --probe-claude --probe-gemini
omrivi --status --f|--follow --format
omrivi --status --format |json text waybar
omrivi --history --format |csv json
omrivi --history --days 3|30
omrivi --status --source claude:|Claude\ Code-credentials Claude\ Code-credentials-3f2a
omrivi --status --source claude:Claude\ Code-credentials-|Claude\ Code-credentials-3f2a
omrivi --history --source c|claude claude:Claude\ Code-credentials claude:Claude\ Code-credentials-3f2a codex
omrivi --version --|
omrivi --panel-preview sh|sheet.png
omrivi --history-preview week.png --source claude:preview-|preview-company preview-personal
EOF
    # fish, as its own `complete -C` answers, with a home of its own for what it keeps.
    fish_completes() {
        HOME=$data XDG_DATA_HOME=$data XDG_CONFIG_HOME=$data fish --no-config -c \
            "source '$root/usr/share/fish/vendor_completions.d/omrivi.fish'; complete -C '$1'" |
            cut -f1 | sort | paste -sd' '
    }
    while IFS='|' read -r typed expected; do
        got=$(fish_completes "$typed")
        [ "$got" = "$expected" ] || fail "fish completes '$typed' to '$got', not '$expected'"
    done <<'EOF'
omrivi --st|--status
omrivi --status --format |json text waybar
omrivi --history --format |csv json
omrivi --history --source claude:|claude:Claude Code-credentials claude:Claude Code-credentials-3f2a
omrivi --icon-preview sheet.p|sheet.png
EOF
    ;;

*)
    fail "unknown step $step"
    ;;
esac
echo PASS
