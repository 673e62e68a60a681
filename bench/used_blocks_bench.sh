#!/bin/sh
# Used-blocks imaging against a per-partition block imager, on one disk in one run (root).
#
#   bench/used_blocks_bench.sh CLI [DISK_MIB [FOLDER]]
#
# CLI is the built platix-cli. The script makes a GPT disk of DISK_MIB MiB (default 2048)
# in a file in a new folder under FOLDER (default: the system's temporary folder) over
# random bytes, on a loop device: a BIOS boot partition of random bytes, ext4, NTFS and
# FAT32, each about 20 % used by files from /usr and with a deleted file in its free space
# (ext4 filled through a mount, NTFS through ntfs-3g, FAT32 through mtools). Then, each
# command run once, its target's bytes on the disk before it ends:
#   - platix-cli imaging the disk to an .imgc (used blocks, the default), and the same
#     with --all-sectors;
#   - partclone.<fs> -c per file-system partition piped into `lzop -1` and into
#     `zstd -1 -T0`, sizes and times summed over the partitions;
#   - platix-cli reading the used blocks only (a read test) and imaging at --fast, for
#     orientation: how much of the imaging time is the codec's;
#   - restoring the used-blocks image and the full image onto a second loop disk.
# Before each command the loop devices' own caches are dropped (blockdev --flushbufs), so
# every command reads the disk from the backing file's pages, which the script reads once
# first. The report gives the sizes, times and the ratios the used-blocks copy is meant to
# reach: image size <= 1.0x partclone | lzop -1, imaging time <= 0.5x partclone | zstd -1,
# restore time <= 0.5x the full image's. The folder and loop devices go at the end.
#
# Needs (Debian): gdisk util-linux e2fsprogs ntfs-3g dosfstools mtools partclone lzop zstd.
set -eu
PATH="$PATH:/sbin:/usr/sbin"

cli=${1:?usage: used_blocks_bench.sh CLI [DISK_MIB [FOLDER]]}
mib=${2:-2048}
parent=${3:-${TMPDIR:-/tmp}}
[ -x "$cli" ] || { echo "not a program: $cli" >&2; exit 2; }
cli=$(realpath "$cli")
[ "$(id -u)" = 0 ] || { echo "needs root for loop devices" >&2; exit 2; }
for tool in sgdisk partx losetup blockdev mkfs.ext4 mkntfs ntfs-3g mkfs.vfat mcopy mdel \
    partclone.ext4 partclone.ntfs partclone.fat32 lzop zstd; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d "$parent/platix-used-bench.XXXXXX")
source_loop=
target_loop=
mnt=
cleanup() {
    [ -z "$mnt" ] || umount "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null || true
    for loop in $source_loop $target_loop; do
        partx -d "$loop" 2>/dev/null || true
        losetup -d "$loop" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Layout in MiB: BIOS boot 1 at 1; ext4 and NTFS 35 % each, FAT32 the rest up to the
# backup GPT, so that outside the partitions lie only the few MiB a disk has there.
fs_mib=$(((mib - 4) / 100))
ext4_mib=$((fs_mib * 35))
ntfs_mib=$((fs_mib * 35))
fat_mib=$((mib - 3 - ext4_mib - ntfs_mib))

echo "making a ${mib} MiB disk: ext4 ${ext4_mib} MiB, NTFS ${ntfs_mib} MiB, FAT32 ${fat_mib} MiB" >&2
head -c "$((mib * 1048576))" /dev/urandom >"$work/disk.raw"
sgdisk -n "1:1M:+1M" -t 1:ef02 -n "2:0:+${ext4_mib}M" -t 2:8300 -n "3:0:+${ntfs_mib}M" -t 3:0700 \
    -n "4:0:0" -t 4:0700 "$work/disk.raw" >/dev/null
source_loop=$(losetup -f --show "$work/disk.raw")
partx -a "$source_loop"

# Content of about a fifth of each file system: files from /usr, as a used disk holds
# programs and documents; the same files go into each.
mkdir -p "$work/files"
find /usr/lib /usr/share -xdev -type f -size -8M -printf '%s %p\n' 2>/dev/null |
    awk -v limit=$((ext4_mib * 1048576 / 5)) '{ total += $1; if (total > limit) exit; print substr($0, index($0, " ") + 1) }' >"$work/list"
tar -cf - -T "$work/list" 2>/dev/null | tar -xf - -C "$work/files"
head -c $((fs_mib * 10 * 1048576)) /dev/urandom >"$work/gone.bin"

step() { echo "$(date +%T) $*" >&2; }
step "filling the file systems"
fill_mounted() {  # FILES: the deleted file first, so its bytes lie among used ones
    cp "$work/gone.bin" "$mnt/gone.bin"
    sync
    cp -r "$1/." "$mnt/"
    sync
    rm "$mnt/gone.bin"
}
step ext4
mkfs.ext4 -q -F -E nodiscard "${source_loop}p2"
mnt=$(mktemp -d "$work/mnt.XXXXXX")
mount -t ext4 "${source_loop}p2" "$mnt"
fill_mounted "$work/files"
umount "$mnt"
step NTFS
mkntfs -F -Q -q "${source_loop}p3" >/dev/null 2>&1
ntfs-3g "${source_loop}p3" "$mnt"
fill_mounted "$work/files"
umount "$mnt"
mnt=
step FAT32
mkfs.vfat -F 32 "${source_loop}p4" >/dev/null
mcopy -i "${source_loop}p4" "$work/gone.bin" ::/gone.bin 2>/dev/null
mcopy -s -i "${source_loop}p4" "$work/files/usr" ::/ 2>/dev/null
mdel -i "${source_loop}p4" ::/gone.bin 2>/dev/null
rm -rf "$work/files" "$work/gone.bin"
sync

cp --sparse=always /dev/null "$work/target.raw"
truncate -s "${mib}M" "$work/target.raw"
target_loop=$(losetup -f --show "$work/target.raw")
cat "$work/disk.raw" >/dev/null

step measuring
# measure LABEL COMMAND...: wall microseconds of one command, into the table.
measure() {
    label=$1
    shift
    sync
    for dev in "$source_loop" "$source_loop"p* "$target_loop"; do blockdev --flushbufs "$dev" 2>/dev/null || true; done
    start=$(date +%s%N)
    if ! "$@" >"$work/out.log" 2>&1; then
        echo "$label failed:" >&2
        cat "$work/out.log" >&2
        exit 1
    fi
    end=$(date +%s%N)
    echo "$label $(((end - start) / 1000))" >>"$work/table"
}

# partclone of every file-system partition into CODEC, one file each, summed.
partclone_all() {  # CODEC OUT
    for part in 2:ext4 3:ntfs 4:fat32; do
        n=${part%%:*}
        "partclone.${part#*:}" -q -c -L /dev/null -s "${source_loop}p$n" -o - | $1 >"$2.$n"
        sync "$2.$n"
    done
}
size_sum() { cat "$@" | wc -c; }

measure platix-used "$cli" copy --yes --progress=none "$source_loop" "$work/used.imgc"
sed -n 's/^.*\(分区 [0-9]*: .*\)$/  \1/p' "$work/out.log" >"$work/partitions"
# For orientation: reading the used blocks alone (a read test, nothing written) and
# imaging at the fast level show how much of the imaging time the codec takes.
measure platix-read "$cli" copy --yes --progress=none "$source_loop" "$work/null.img"
measure platix-fast "$cli" copy --yes --progress=none --fast "$source_loop" "$work/fast.imgc"
measure partclone-lzop partclone_all "lzop -1 -c" "$work/pc.lzo"
measure partclone-zstd partclone_all "zstd -q -1 -T0 -c" "$work/pc.zst"
measure platix-full "$cli" copy --yes --progress=none --all-sectors "$source_loop" "$work/full.imgc"
measure restore-used "$cli" copy --yes --progress=none "$work/used.imgc" "$target_loop"
measure restore-full "$cli" copy --yes --progress=none "$work/full.imgc" "$target_loop"

awk -v mib="$mib" -v used="$(stat -c %s "$work/used.imgc")" -v full="$(stat -c %s "$work/full.imgc")" \
    -v fast="$(stat -c %s "$work/fast.imgc")" -v lzo="$(size_sum "$work"/pc.lzo.*)" -v zst="$(size_sum "$work"/pc.zst.*)" '
{ t[$1] = $2 / 1e6 }
END {
    printf "disk: %d MiB\n", mib
    printf "image size:  used blocks %.1f MiB, all sectors %.1f MiB, partclone | lzop -1 %.1f MiB, partclone | zstd -1 %.1f MiB\n", used / 1048576, full / 1048576, lzo / 1048576, zst / 1048576
    printf "imaging:     used blocks %.2f s, all sectors %.2f s, partclone | lzop -1 %.2f s, partclone | zstd -1 -T0 %.2f s\n", t["platix-used"], t["platix-full"], t["partclone-lzop"], t["partclone-zstd"]
    printf "orientation: reading the used blocks only %.2f s; fast level %.2f s, %.1f MiB\n", t["platix-read"], t["platix-fast"], fast / 1048576
    printf "restoring:   used-blocks image %.2f s, full image %.2f s\n", t["restore-used"], t["restore-full"]
    printf "ratios (target):\n"
    printf "  image size / partclone | lzop -1         %.2f (<= 1.0)\n", used / lzo
    printf "  imaging time / partclone | zstd -1 -T0   %.2f (<= 0.5)\n", t["platix-used"] / t["partclone-zstd"]
    printf "  restore time / full image restore        %.2f (<= 0.5)\n", t["restore-used"] / t["restore-full"]
}' "$work/table"
echo "partitions:"
cat "$work/partitions"
