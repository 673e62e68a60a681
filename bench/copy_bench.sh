#!/bin/sh
# End-to-end copy benchmark: the engine against common tools, side by side in one run.
#
#   bench/copy_bench.sh DRIVER CORPUS [RUNS]
#
# DRIVER is the built platix-engine-copy, CORPUS a disk-like image (bench/make-corpus.sh
# makes ext4.img). Every command writes a new file in a temporary folder on the same
# file system and gets it onto the disk before it ends: the engine flushes its target,
# dd runs with conv=fsync, the other peers end with `sync FILE`. The corpus is read once
# first so that every command reads it from the page cache. Commands take turns within
# each run; the report gives the median wall time of each, the speed ratios (peer time /
# engine time; above 1 means the engine is faster) and the engine's peak memory above
# its three work buffers (128 MiB).
set -eu

driver=${1:?usage: copy_bench.sh DRIVER CORPUS [RUNS]}
corpus=${2:?usage: copy_bench.sh DRIVER CORPUS [RUNS]}
runs=${3:-5}
for tool in dd cp lzop sync cmp; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "missing: /usr/bin/time" >&2; exit 2; }

work=$(mktemp -d "$(dirname "$corpus")/platix-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
bytes=$(stat -c %s "$corpus")
cat "$corpus" >/dev/null

# measure LABEL COMMAND...: wall seconds and peak KiB of one command, appended to the table.
measure() {
    label=$1
    shift
    sync
    start=$(date +%s%N)
    if ! /usr/bin/time -f "%M" -o "$work/peak" "$@" >"$work/out.log" 2>&1; then
        echo "$label failed:" >&2
        cat "$work/out.log" >&2
        exit 1
    fi
    end=$(date +%s%N)
    echo "$label $(( (end - start) / 1000 )) $(tail -n 1 "$work/peak")" >>"$work/table"
}

i=0
while [ "$i" -lt "$runs" ]; do
    i=$((i + 1))
    rm -f "$work"/o.*
    measure platix-raw "$driver" "$corpus" "$work/o.raw"
    rm -f "$work/o.raw"
    measure dd-32M dd if="$corpus" of="$work/o.dd" bs=32M conv=fsync
    rm -f "$work/o.dd"
    measure cp+sync sh -c 'cp "$1" "$2" && sync "$2"' sh "$corpus" "$work/o.cp"
    rm -f "$work/o.cp"
    measure platix-image "$driver" "$corpus" "$work/o.imgc"
    measure lzop-1 sh -c 'lzop -1 -f -o "$2" "$1" && sync "$2"' sh "$corpus" "$work/o.lzo"
    measure platix-restore "$driver" "$work/o.imgc" "$work/o.rst"
    if [ "$i" -eq 1 ]; then
        cmp "$corpus" "$work/o.rst" || { echo "restored image differs from the corpus" >&2; exit 1; }
    fi
    rm -f "$work/o.rst"
    measure lzop-d sh -c 'lzop -d -f -o "$2" "$1" && sync "$2"' sh "$work/o.lzo" "$work/o.lzd"
done

awk -v bytes="$bytes" -v runs="$runs" '
function median(label,   n, k, a, i, j, t) {
    n = 0
    for (k = 1; k <= count; k++) if (name[k] == label) a[++n] = us[k]
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
function maxpeak(label,   k, m) {
    m = 0
    for (k = 1; k <= count; k++) if (name[k] == label && peak[k] > m) m = peak[k]
    return m
}
{ count++; name[count] = $1; us[count] = $2; peak[count] = $3 }
END {
    printf "corpus: %d bytes, %d runs, medians\n", bytes, runs
    split("platix-raw dd-32M cp+sync platix-image lzop-1 platix-restore lzop-d", order, " ")
    for (k = 1; k <= 7; k++) {
        m = median(order[k]); med[order[k]] = m
        printf "  %-15s %8.3f s  %8.1f MB/s  peak %7d KiB\n", order[k], m / 1e6, bytes / m, maxpeak(order[k])
    }
    printf "ratios (peer time / engine time):\n"
    printf "  raw copy  vs dd bs=32M conv=fsync  %.2f\n", med["dd-32M"] / med["platix-raw"]
    printf "  raw copy  vs cp + sync             %.2f\n", med["cp+sync"] / med["platix-raw"]
    printf "  imaging   vs lzop -1 + sync        %.2f\n", med["lzop-1"] / med["platix-image"]
    printf "  restoring vs lzop -d + sync        %.2f\n", med["lzop-d"] / med["platix-restore"]
    buffers = 131072
    printf "engine peak above its buffers: raw %d KiB, image %d KiB, restore %d KiB\n", \
        maxpeak("platix-raw") - buffers, maxpeak("platix-image") - buffers, maxpeak("platix-restore") - buffers
}' "$work/table"
