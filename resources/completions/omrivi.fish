# fish completion for omrivi: the modes, their options and values, the source keys of the
# running monitor (from its panel.json) and the PNG files of the previews.

set -l __omrivi_modes self-test panel-preview icon-preview history-preview probe-claude \
    probe-gemini probe status history help version headless

# The source keys: the provider names, then the keys that the monitor's snapshot lists (a
# Claude account's key holds its id, "claude:<id>"; the buckets' keys are left out).
function __omrivi_sources
    printf '%s\n' codex claude gemini
    set -l data $XDG_DATA_HOME
    test -n "$data"; or set data $HOME/.local/share
    set -l snapshot $data/Omrivi/panel.json
    test -r $snapshot; or return 0
    grep -o '"key":"[^"\\\\]*"' $snapshot 2>/dev/null | string replace -r '^"key":"(.*)"$' '$1' |
        string match -r '^(codex|gemini|claude:.+)$'
end

function __omrivi_no_mode
    for word in (commandline -opc)[2..-1]
        contains -- (string replace -r '^--' '' -- $word) $argv; and return 1
    end
    return 0
end

# The argument after a preview's option is the PNG file to write.
function __omrivi_wants_file
    contains -- (commandline -opc)[-1] --panel-preview --icon-preview --history-preview
end

complete -c omrivi -f
complete -c omrivi -n __omrivi_wants_file -F
complete -c omrivi -n "__omrivi_no_mode $__omrivi_modes" -l self-test -d 'Run the built-in self-check'
complete -c omrivi -n "__omrivi_no_mode $__omrivi_modes" -l panel-preview -r -F -d 'Render the panel to a PNG file'
complete -c omrivi -n "__omrivi_no_mode $__omrivi_modes" -l icon-preview -r -F -d 'Render the tray icon sheet to a PNG file'
complete -c omrivi -n "__omrivi_no_mode $__omrivi_modes" -l history-preview -r -F -d 'Render a history window to a PNG file'
complete -c omrivi -n "__omrivi_no_mode $__omrivi_modes" -l probe-claude -d 'Fetch every Claude account once'
complete -c omrivi -n "__omrivi_no_mode $__omrivi_modes" -l probe-gemini -d 'Fetch the Gemini quota once'
complete -c omrivi -n "__omrivi_no_mode $__omrivi_modes" -l probe -d 'Fetch the Codex quota once'
complete -c omrivi -n "__omrivi_no_mode $__omrivi_modes" -l status -d "Print the running monitor's quota as one line"
complete -c omrivi -n "__omrivi_no_mode $__omrivi_modes" -l history -d 'Print the stored usage history'
complete -c omrivi -n "__omrivi_no_mode $__omrivi_modes" -l help -d 'Print the usage text'
complete -c omrivi -n "__omrivi_no_mode $__omrivi_modes" -l version -d 'Print the version'
complete -c omrivi -n "__omrivi_no_mode $__omrivi_modes" -l headless -d 'The monitor without a window or tray'

complete -c omrivi -n "__fish_seen_argument -l status" -l format -x -a 'waybar text json' -d 'Output format'
complete -c omrivi -n "__fish_seen_argument -l status" -l follow -d 'Print a new line on every change'
complete -c omrivi -n "__fish_seen_argument -l history" -l format -x -a 'csv json' -d 'Output format'
complete -c omrivi -n "__fish_seen_argument -l history" -l days -x -a '1 7 30 90' -d 'Only the last N days'
complete -c omrivi -n "__fish_seen_argument -l status -l history" -l source -x -a '(__omrivi_sources)' -d 'Source key or provider'
complete -c omrivi -n "__fish_seen_argument -l history-preview" -l source -x -a 'codex gemini claude:preview-company claude:preview-personal' -d 'A source of the sample data'
complete -c omrivi -n "__fish_seen_argument -l panel-preview" -l error -d 'Show a sign-in failure'
