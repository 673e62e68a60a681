#!/bin/sh
# End-to-end copy benchmark: the engine against common tools, side by side in one run.
#
#   bench/copy_bench.sh DRIVER CORPUS [RUNS [BASELINE]]
#
# DRIVER is the built platix-engine-copy, CORPUS a disk-like image (bench/make-corpus.sh
# makes ext4.img). Every command writes a new file in a temporary folder on the same
# file system and gets it onto the disk before it ends: the engine flushes its target,
# dd runs with conv=fsync, the other peers end with `sync FILE`. The corpus is read once
# first so that every command reads it from the page cache. Commands take turns, the
# engine first in odd runs and last in even ones, and each deletes its own output of
# the run before, just before it runs. The report gives the median wall time of each,
# the speed ratios (peer time / engine time; above 1 means the engine is faster) and
# the engine's peak resident memory. `zstd -1 -T0` and `pigz -1` are measured for
# orientation when they are installed. BASELINE, another build of the driver (an
# earlier version), takes its turns next to the engine's in the same runs.
set -eu

driver=${1:?usage: copy_bench.sh DRIVER CORPUS [RUNS [BASELINE]]}
corpus=${2:?usage: copy_bench.sh DRIVER CORPUS [RUNS [BASELINE]]}
runs=${3:-5}
baseline=${4:-}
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

# One command of the comparison. Each deletes only its own output of the run before,
# right before it runs, so every command meets the same state of memory.
step() {
    case $1 in
        platix-raw) rm -f "$work/o.raw"; measure platix-raw "$driver" "$corpus" "$work/o.raw" ;;
        dd-32M) rm -f "$work/o.dd"; measure dd-32M dd if="$corpus" of="$work/o.dd" bs=32M conv=fsync ;;
        cp+sync) rm -f "$work/o.cp"; measure cp+sync sh -c 'cp "$1" "$2" && sync "$2"' sh "$corpus" "$work/o.cp" ;;
        platix-image) rm -f "$work/o.imgc"; measure platix-image "$driver" "$corpus" "$work/o.imgc" ;;
        platix-fast) rm -f "$work/f.imgc"; measure platix-fast "$driver" --fast "$corpus" "$work/f.imgc" ;;
        lzop-1) rm -f "$work/o.lzo"; measure lzop-1 sh -c 'lzop -1 -f -o "$2" "$1" && sync "$2"' sh "$corpus" "$work/o.lzo" ;;
        platix-restore) rm -f "$work/o.rst"; measure platix-restore "$driver" "$work/o.imgc" "$work/o.rst" ;;
        lzop-d) rm -f "$work/o.lzd"; measure lzop-d sh -c 'lzop -d -f -o "$2" "$1" && sync "$2"' sh "$work/o.lzo" "$work/o.lzd" ;;
        zstd-1) rm -f "$work/o.zst"; measure zstd-1 sh -c 'zstd -q -1 -T0 -f -o "$2" "$1" && sync "$2"' sh "$corpus" "$work/o.zst" ;;
        pigz-1) rm -f "$work/o.gz"; measure pigz-1 sh -c 'pigz -1 -c "$1" >"$2" && sync "$2"' sh "$corpus" "$work/o.gz" ;;
        base-raw) rm -f "$work/b.raw"; measure base-raw "$baseline" "$corpus" "$work/b.raw" ;;
        base-image) rm -f "$work/b.imgc"; measure base-image "$baseline" "$corpus" "$work/b.imgc" ;;
        base-fast) rm -f "$work/bf.imgc"; measure base-fast "$baseline" --fast "$corpus" "$work/bf.imgc" ;;
        base-restore) rm -f "$work/b.rst"; measure base-restore "$baseline" "$work/b.imgc" "$work/b.rst" ;;
    esac
}

peers=
for tool in zstd pigz; do
    if command -v "$tool" >/dev/null; then peers="$peers ${tool}-1"; else echo "not measured: $tool" >&2; fi
done

i=0
while [ "$i" -lt "$runs" ]; do
    i=$((i + 1))
    # Engine first in odd runs, peers first in even runs; restoring follows imaging.
    if [ $((i % 2)) -eq 1 ]; then
        order="platix-raw dd-32M cp+sync platix-image platix-fast lzop-1 platix-restore lzop-d"
        [ -z "$baseline" ] || order="$order base-raw base-image base-fast base-restore"
        order="$order $peers"
    else
        order="$peers cp+sync dd-32M platix-raw lzop-1 platix-fast platix-image lzop-d platix-restore"
        [ -z "$baseline" ] || order="base-raw base-image base-fast base-restore $order"
    fi
    for command in $order; do step "$command"; done
    if [ "$i" -eq 1 ]; then
        cmp "$corpus" "$work/o.raw" || { echo "raw copy differs from the corpus" >&2; exit 1; }
        cmp "$corpus" "$work/o.rst" || { echo "restored image differs from the corpus" >&2; exit 1; }
    fi
done

awk -v bytes="$bytes" -v runs="$runs" -v image="$(stat -c %s "$work/o.imgc")" -v fastimage="$(stat -c %s "$work/f.imgc")" -v lzo="$(stat -c %s "$work/o.lzo")" '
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
    n = split("platix-raw dd-32M cp+sync platix-image platix-fast lzop-1 platix-restore lzop-d zstd-1 pigz-1 base-raw base-image base-fast base-restore", order, " ")
    for (k = 1; k <= n; k++) {
        m = median(order[k]); med[order[k]] = m
        if (m == 0) continue
        printf "  %-15s %8.3f s  %8.1f MB/s  peak %7d KiB\n", order[k], m / 1e6, bytes / m, maxpeak(order[k])
    }
    printf "ratios (peer time / engine time):\n"
    printf "  raw copy  vs dd bs=32M conv=fsync  %.2f\n", med["dd-32M"] / med["platix-raw"]
    printf "  raw copy  vs cp + sync             %.2f\n", med["cp+sync"] / med["platix-raw"]
    printf "  imaging   vs lzop -1 + sync        %.2f\n", med["lzop-1"] / med["platix-image"]
    printf "  fast imaging vs lzop -1 + sync     %.2f\n", med["lzop-1"] / med["platix-fast"]
    printf "  restoring vs lzop -d + sync        %.2f\n", med["lzop-d"] / med["platix-restore"]
    if (med["zstd-1"]) printf "  imaging   vs zstd -1 -T0 + sync    %.2f\n", med["zstd-1"] / med["platix-image"]
    if (med["pigz-1"]) printf "  imaging   vs pigz -1 + sync        %.2f\n", med["pigz-1"] / med["platix-image"]
    if (med["base-raw"]) {
        printf "against the baseline build (baseline time / engine time):\n"
        printf "  raw copy %.2f, imaging %.2f, fast imaging %.2f, restoring %.2f\n", med["base-raw"] / med["platix-raw"], med["base-image"] / med["platix-image"], med["base-fast"] / med["platix-fast"], med["base-restore"] / med["platix-restore"]
        printf "  baseline peak: raw %d KiB, image %d KiB, fast image %d KiB, restore %d KiB\n", maxpeak("base-raw"), maxpeak("base-image"), maxpeak("base-fast"), maxpeak("base-restore")
    }
    printf "image size: %d bytes, fast level %d bytes (%+.1f %%) (lzop -1: %d)\n", image, fastimage, (fastimage / image - 1) * 100, lzo
    printf "engine peak resident memory:\n"
    printf "  raw %d KiB, image %d KiB, fast image %d KiB, restore %d KiB\n", maxpeak("platix-raw"), maxpeak("platix-image"), maxpeak("platix-fast"), maxpeak("platix-restore")
}' "$work/table"
