#!/bin/bash
# platix-cli mount, measured (root):
#  1. every file of an ext4 partition read and hashed (find | xargs sha256sum)
#     through `platix-cli mount` of a compressed image, against the same on the raw
#     disk attached read-only as a loop device. Both read their backing file from the
#     page cache (it was just written); the file systems are mounted afresh for each
#     run, so their own caches start empty.
#  2. random 4 KiB reads through nbdkit and the plugin with qemu-io, the reader's
#     cache warm (the span read once first).
#
#   bench/mount_bench.sh BUILD_DIR [FILES_MB [RUNS]]
#
# BUILD_DIR holds src/platix-cli and src/nbdkit-platix-plugin.so. The ext4
# partition is filled with FILES_MB (default 400) of the system's own files
# (/usr/share, /usr/lib): real data, as a disk holds it.
set -eu

build=${1:?usage: mount_bench.sh BUILD_DIR [FILES_MB [RUNS]]}
files_mb=${2:-400}
runs=${3:-3}
cli=$build/src/platix-cli
plugin=$build/src/nbdkit-platix-plugin.so
[ "$(id -u)" = 0 ] || { echo "needs root" >&2; exit 77; }
for tool in sgdisk mkfs.ext4 losetup partx nbdkit nbdfuse qemu-io sha256sum; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
export PLATIX_NBDKIT_PLUGIN=$plugin

work=$(mktemp -d)
loop=
cleanup() {
    mountpoint -q "$work/m" 2>/dev/null && umount "$work/m"
    mountpoint -q "$work/raw" 2>/dev/null && umount "$work/raw"
    [ -n "$loop" ] && { partx -d "$loop" 2>/dev/null; losetup -d "$loop"; }
    [ -d "$work/m" ] && "$cli" umount "$work/m" >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
mkdir "$work/m" "$work/raw"

size_mb=$((files_mb * 3 / 2 + 64))
truncate -s "${size_mb}M" "$work/disk.img"
sgdisk -n1:2048:0 -t1:8300 "$work/disk.img" >/dev/null
loop=$(losetup -f --show "$work/disk.img")
partx -a "$loop"
mkfs.ext4 -q "${loop}p1"
mount "${loop}p1" "$work/m"
# Whole folders of the system's files until FILES_MB are there.
for source in /usr/share/doc /usr/share/locale /usr/lib/x86_64-linux-gnu /usr/share /usr/lib; do
    used=$(du -sm "$work/m" | cut -f1)
    [ "$used" -ge "$files_mb" ] && break
    cp -a "$source" "$work/m/$(echo "$source" | tr / _)" 2>/dev/null || true
done
echo "ext4 partition: $(du -sm "$work/m" | cut -f1) MB in $(find "$work/m" -type f | wc -l) files"
umount "$work/m"
partx -d "$loop"
losetup -d "$loop"
loop=

"$cli" copy "$work/disk.img" "$work/disk.imgc" >/dev/null
echo "image: $(stat -c %s "$work/disk.imgc") bytes of $(stat -c %s "$work/disk.img")"

hash_all() { (cd "$1" && find . -type f -print0 | xargs -0 sha256sum >/dev/null); }
now() { date +%s.%N; }

raw_times=() mount_times=()
for run in $(seq "$runs"); do
    loop=$(losetup -r -f --show "$work/disk.img")
    partx -a "$loop"
    mount -o ro "${loop}p1" "$work/raw"
    start=$(now); hash_all "$work/raw"; end=$(now)
    raw_times+=("$(echo "$end - $start" | bc)")
    umount "$work/raw"
    partx -d "$loop"
    losetup -d "$loop"
    loop=

    "$cli" mount "$work/disk.imgc" "$work/m" >/dev/null
    start=$(now); hash_all "$work/m/1"; end=$(now)
    mount_times+=("$(echo "$end - $start" | bc)")
    "$cli" umount "$work/m" >/dev/null
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
raw=$(median "${raw_times[@]}")
mounted=$(median "${mount_times[@]}")
echo "find | xargs sha256sum, median of $runs: raw loop disk ${raw} s, platix-cli mount ${mounted} s," \
     "ratio $(echo "scale=2; $mounted / $raw" | bc) (target <= 3)"

# Random 4 KiB reads through the plugin, within a span the reader's cache holds.
reads=${READS:-20000}
span=$((96 * 1024 * 1024))
awk -v n="$reads" -v span="$span" 'BEGIN { srand(7); for (i = 0; i < n; i++)
    printf "read -q %d 4096\n", int(rand() * (span / 4096)) * 4096 }' >"$work/reads.txt"
cat >"$work/random.sh" <<'SCRIPT'
set -e
qemu-io -r -f raw "$uri" -c "read -q 0 $SPAN" >/dev/null
start=$(date +%s.%N)
qemu-io -r -f raw "$uri" <"$READS_FILE" >/dev/null
end=$(date +%s.%N)
echo "random 4 KiB reads through the plugin, warm cache: $(echo "$READS / ($end - $start)" | bc) per second (target >= 2000)"
SCRIPT
# nbdkit sets $uri in the shell of --run only: handed on to the script explicitly.
SPAN=$span READS=$reads READS_FILE=$work/reads.txt \
    nbdkit -U - "$plugin" file="$work/disk.imgc" --run "uri=\"\$uri\" bash $work/random.sh"
