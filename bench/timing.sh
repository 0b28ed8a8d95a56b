# Timing helpers shared by the start-up benchmarks; source it after setting $runs.

# Runs two commands in turn, A B A B ..., $runs times each (so that a drifting machine
# speed hits both alike), and prints "label: A ms; baseline: B ms; ratio A/B" with medians.
compare() {
    local label=$1 a=$2 b=$3 a_times=() b_times=()
    for ((i = 0; i < runs; i++)); do
        a_times+=($(elapsed_us "$a"))
        b_times+=($(elapsed_us "$b"))
    done
    local a_ms b_ms
    a_ms=$(median_ms "${a_times[@]}")
    b_ms=$(median_ms "${b_times[@]}")
    echo "$label: $a_ms ms; $4: $b_ms ms; ratio $(awk -v a="$a_ms" -v b="$b_ms" 'BEGIN { printf "%.2f", a / b }')"
}
# $EPOCHREALTIME needs no child process of its own, unlike date.
elapsed_us() {
    local start=${EPOCHREALTIME/./}
    "$1" >/dev/null 2>&1 || true
    echo $(( ${EPOCHREALTIME/./} - start ))
}
median_ms() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {printf "%.2f", a[int((NR+1)/2)]/1000}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
