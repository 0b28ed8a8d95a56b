#!/usr/bin/env bash
# Where a program's resident memory goes beside a baseline's: the resident KiB of each mapping
# (a library, the heap, a font file, the program itself) in both processes, largest difference
# first, and the sum of the differences.
#
#   bench/mappings.sh PID BASELINE_PID [rows]
set -euo pipefail
pid=$1
baseline=$2
rows=${3:-20}
# Resident KiB by mapping name; anonymous mappings count together as [anon].
resident() {
    awk '/^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6 ? $6 : "[anon]"); next }
         $1 == "Rss:" { kib[name] += $2 }
         END { for (name in kib) print name, kib[name] }' "/proc/$1/smaps"
}
differences=$(join -a 1 -a 2 -e 0 -o 0,1.2,2.2 <(resident "$pid" | sort) <(resident "$baseline" | sort) |
    awk '{ printf "%8d %8d %8d  %s\n", $2 - $3, $2, $3, $1 }' | sort -k1,1nr)
echo "    more  program baseline  mapping (KiB resident)"
awk -v rows="$rows" '$1 != 0 && shown++ < rows' <<<"$differences"
awk '{ more += $1; program += $2; baseline += $3 }
     END { printf "%8d %8d %8d  all mappings\n", more, program, baseline }' <<<"$differences"
