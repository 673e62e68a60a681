#!/bin/sh
# File systems on the partitions of a loop disk a test made, filled the way a user fills
# them (ext4 mounted, NTFS through ntfs-3g, FAT through mtools: this kernel has no vfat
# driver), each with a file deleted after it was written, so its bytes lie in free space.
# Needs root.
#   used_blocks_disk.sh fill KIND PART DIR    makes KIND on PART over what it holds, with
#                                             DIR/files in it; notes their SHA-256 sums (and a
#                                             swap's UUID) in DIR
#   used_blocks_disk.sh check KIND PART DIR   PART's own check is clean, every file read back
#                                             through the same tool has DIR's SHA-256; a swap
#                                             keeps its UUID
#   used_blocks_disk.sh block KIND PART FILE  byte offset in PART of FILE's first block (ext4)
# KIND: ext4 ntfs fat32 swap. Exit 77: a tool is missing.
set -eu
PATH="$PATH:/sbin:/usr/sbin"

need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || { echo "missing tool: $tool" >&2; exit 77; }
    done
}

# Runs a command and shows its output only when it fails (mtools complains about the
# geometry of every partition node).
quiet() {
    log=$(mktemp)
    "$@" >"$log" 2>&1 || { cat "$log" >&2; rm -f "$log"; exit 1; }
    rm -f "$log"
}

mnt=
cleanup() {
    if [ -n "$mnt" ]; then
        umount "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null || true
        rmdir "$mnt" 2>/dev/null || true
    fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

mount_at() {  # TYPE PART OPTIONS: mounts PART on a new folder, $mnt
    mnt=$(mktemp -d)
    case $1 in
    ntfs) ntfs-3g -o "$3" "$2" "$mnt" ;;
    *) mount -t "$1" -o "$3" "$2" "$mnt" ;;
    esac
}

unmount() {
    umount "$mnt"
    rmdir "$mnt"
    mnt=
}

# The files every file system holds: random ones, one of zeros (a used block of zeros
# is data), a small text.
content() {  # DIR
    [ -d "$1/files" ] && return 0
    mkdir -p "$1/files"
    head -c 3000000 /dev/urandom >"$1/files/big.bin"
    head -c 1048576 /dev/zero >"$1/files/zeros.bin"
    echo "a small text" >"$1/files/small.txt"
    head -c 50001 /dev/urandom >"$1/files/odd.bin"
    (cd "$1/files" && sha256sum -- *) >"$1/sums"
}

# Writes the deleted file first and the kept ones after, so the deleted bytes lie
# between used blocks, then deletes it.
fill_mounted() {  # DIR GONE
    cp "$2" "$mnt/gone.bin"
    sync
    cp "$1/files/"* "$mnt/"
    sync
    rm "$mnt/gone.bin"
}

fill() {  # KIND PART DIR
    kind=$1 part=$2 dir=$3
    content "$dir"
    gone=$(mktemp)
    head -c 6000000 /dev/urandom >"$gone"
    case $kind in
    ext4)
        need mkfs.ext4 mount
        mkfs.ext4 -q -F -b 4096 -E nodiscard "$part"
        mount_at ext4 "$part" rw
        fill_mounted "$dir" "$gone"
        unmount
        ;;
    ntfs)
        need mkntfs ntfs-3g
        quiet mkntfs -F -Q -q "$part"
        mount_at ntfs "$part" rw
        fill_mounted "$dir" "$gone"
        unmount
        ;;
    fat32)
        need mkfs.vfat mcopy mdel
        quiet mkfs.vfat -F 32 -s 1 "$part"
        quiet mcopy -i "$part" "$gone" ::/gone.bin
        for f in "$dir/files/"*; do quiet mcopy -i "$part" "$f" "::/$(basename "$f")"; done
        quiet mdel -i "$part" ::/gone.bin
        ;;
    swap)
        need mkswap blkid
        mkswap "$part" >/dev/null
        blkid -p -o value -s UUID "$part" >"$dir/swap-uuid"
        ;;
    *) echo "unknown kind $kind" >&2; exit 2 ;;
    esac
    rm -f "$gone"
    sync
}

sums_hold() {  # FOLDER DIR: FOLDER's files have DIR's sums
    (cd "$1" && sha256sum --quiet -c "$2/sums") || { echo "SHA-256 differs" >&2; exit 1; }
}

check() {  # KIND PART DIR
    kind=$1 part=$2 dir=$3
    case $kind in
    ext4)
        quiet e2fsck -fn "$part"
        mount_at ext4 "$part" ro,noload
        sums_hold "$mnt" "$dir"
        unmount
        ;;
    ntfs)
        quiet ntfsfix -n "$part"
        mount_at ntfs "$part" ro
        sums_hold "$mnt" "$dir"
        unmount
        ;;
    fat32)
        quiet fsck.vfat -n "$part"
        back=$(mktemp -d)
        for f in "$dir/files/"*; do quiet mcopy -n -i "$part" "::/$(basename "$f")" "$back/"; done
        sums_hold "$back" "$dir"
        rm -r "$back"
        ;;
    swap)
        [ "$(blkid -p -o value -s UUID "$part")" = "$(cat "$dir/swap-uuid")" ] ||
            { echo "swap UUID changed" >&2; exit 1; }
        ;;
    esac
}

block() {  # ext4 PART FILE
    need debugfs
    first=$(debugfs -R "bmap /$3 0" "$2" 2>/dev/null)
    echo $((first * 4096))
}

case ${1:-} in
fill) fill "$2" "$3" "$4" ;;
check) check "$2" "$3" "$4" ;;
block) block "$2" "$3" "$4" ;;
*) echo "usage: $0 fill|check|block KIND PART DIR|FILE" >&2; exit 2 ;;
esac
