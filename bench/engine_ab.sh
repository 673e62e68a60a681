#!/bin/sh
# Two builds of the engine side by side in one run, for a change that must not cost
# speed (the same driver built before and after it):
#
#   bench/engine_ab.sh DRIVER_A DRIVER_B CORPUS [RUNS]
#
# DRIVER_A and DRIVER_B are built platix-engine-copy programs. Each copies CORPUS into
# a raw file (flushed before it ends) and into "null.img" (the source is read, nothing
# is written); they take turns, A first in odd runs and last in even ones. The corpus
# is read once first so that every command reads it from the page cache. The report
# gives the median wall time of each and the ratio B / A (above 1: B is slower).
set -eu

a=${1:?usage: engine_ab.sh DRIVER_A DRIVER_B CORPUS [RUNS]}
b=${2:?usage: engine_ab.sh DRIVER_A DRIVER_B CORPUS [RUNS]}
corpus=${3:?usage: engine_ab.sh DRIVER_A DRIVER_B CORPUS [RUNS]}
runs=${4:-7}

work=$(mktemp -d "$(dirname "$corpus")/platix-ab.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cat "$corpus" >/dev/null

# measure LABEL DRIVER TARGET: wall microseconds of one copy, appended to the table.
measure() {
    rm -f "$3"
    sync
    start=$(date +%s%N)
    "$2" "$corpus" "$3" 2>"$work/log" || { echo "$1 failed:" >&2; cat "$work/log" >&2; exit 1; }
    end=$(date +%s%N)
    echo "$1 $(( (end - start) / 1000 ))" >>"$work/table"
}

run=1
while [ "$run" -le "$runs" ]; do
    if [ $((run % 2)) -eq 1 ]; then order="A B"; else order="B A"; fi
    for side in $order; do
        if [ "$side" = A ]; then driver=$a; else driver=$b; fi
        measure "$side-raw" "$driver" "$work/o.raw"
        measure "$side-null" "$driver" "$work/null.img"
    done
    run=$((run + 1))
done

bytes=$(stat -c %s "$corpus")
median() { grep "^$1 " "$work/table" | awk '{print $2}' | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
for target in raw null; do
    ta=$(median "A-$target")
    tb=$(median "B-$target")
    awk -v t="$target" -v a="$ta" -v b="$tb" -v n="$bytes" 'BEGIN {
        printf "%-5s A %8.1f ms %8.1f MB/s   B %8.1f ms %8.1f MB/s   B/A time %.3f\n",
               t, a / 1000, n / a, b / 1000, n / b, b / a }'
done
