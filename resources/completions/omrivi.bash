# bash completion for omrivi: the modes, their options and values, the source keys of the
# running monitor (from its panel.json) and the PNG files of the previews.

# The source keys: the provider names, then the keys that the monitor's snapshot lists (a
# Claude account's key holds its id, "claude:<id>"; the buckets' keys are left out).
_omrivi_sources() {
    local snapshot="${XDG_DATA_HOME:-$HOME/.local/share}/Omrivi/panel.json"
    {
        printf '%s\n' codex claude gemini
        [[ -r $snapshot ]] && grep -o '"key":"[^"\\]*"' "$snapshot" 2>/dev/null |
            sed -e 's/^"key":"//' -e 's/"$//' | grep -E '^(codex|gemini|claude:.+)$'
    } | awk '!seen[$0]++'
}

_omrivi() {
    local cur prev words cword
    # A Claude account's key holds a colon, which bash would take for a word break.
    _init_completion -n : || return

    local modes="--self-test --panel-preview --icon-preview --history-preview --probe-claude
        --probe-gemini --probe --status --history --help --version --headless"
    local mode="" word
    for word in "${words[@]:1:cword-1}"; do
        if [[ " ${modes//$'\n'/ } " == *" $word "* ]]; then
            mode=$word
            break
        fi
    done

    case $prev in
        --panel-preview | --icon-preview | --history-preview)
            _filedir png
            return
            ;;
        --format)
            case $mode in
                --history) COMPREPLY=($(compgen -W 'csv json' -- "$cur")) ;;
                *) COMPREPLY=($(compgen -W 'waybar text json' -- "$cur")) ;;
            esac
            return
            ;;
        --source)
            # As typed, less the backslashes that escape the spaces of an account's id.
            local typed=${cur//\\/} key index
            COMPREPLY=()
            while IFS= read -r key; do
                [[ $key == "$typed"* ]] && COMPREPLY+=("$key")
            done < <(if [[ $mode == --history-preview ]]; then
                # The preview draws a source of its own sample data.
                printf '%s\n' codex gemini claude:preview-company claude:preview-personal
            else
                _omrivi_sources
            fi)
            __ltrim_colon_completions "$typed"
            # An account's id may hold spaces.
            for index in "${!COMPREPLY[@]}"; do
                printf -v "COMPREPLY[index]" '%q' "${COMPREPLY[index]}"
            done
            return
            ;;
        --days)
            COMPREPLY=($(compgen -W '1 7 30 90' -- "$cur"))
            return
            ;;
    esac

    local options
    case $mode in
        "") options=$modes ;;
        --status) options="--format --source --follow" ;;
        --history) options="--source --days --format" ;;
        --panel-preview) options="--error" ;;
        --history-preview) options="--source" ;;
        *) options="" ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
} &&
    complete -F _omrivi omrivi
