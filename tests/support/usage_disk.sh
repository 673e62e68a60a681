#!/bin/sh
# Test file systems and disks for the used-block maps, on plain files (no root).
#   usage_disk.sh fs KIND FILE DIR      a file system in FILE over random bytes, with
#                                       DIR's files in it and a deleted one in its free space
#   usage_disk.sh checkfs KIND FILE DIR FILE's check is clean and its files equal DIR's
#   usage_disk.sh disk DIR              DIR/disk.img: GPT over random bytes, a BIOS boot
#                                       partition, ext4, NTFS, FAT32, swap, an unknown partition
#   usage_disk.sh disk DIR mbr          the same with an MBR: ext4, and FAT16 and swap as
#                                       logical partitions in an extended one
#   usage_disk.sh checkdisk DIR IMAGE   IMAGE's table, outside bytes and file systems are sound
# KIND: ext2 ext4 ext4-bigalloc ntfs fat12 fat16 fat32 exfat swap. Exit 77: a tool is missing.
# exfat's files go in and come out through exfat-fuse on a loop device (root); without
# root it is left empty and only checked.
set -eu

need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || PATH="$PATH:/sbin:/usr/sbin" command -v "$tool" >/dev/null 2>&1 ||
            { echo "missing tool: $tool" >&2; exit 77; }
    done
}
PATH="$PATH:/sbin:/usr/sbin"

random_file() {  # FILE MIB
    head -c "$(($2 * 1048576))" /dev/urandom >"$1"
}

# The files every file system holds: random ones, one of zeros, a small text.
content() {  # DIR
    [ -d "$1" ] && return 0
    mkdir -p "$1"
    head -c 700000 /dev/urandom >"$1/big.bin"
    head -c 131072 /dev/zero >"$1/zeros.bin"
    echo "a small text" >"$1/small.txt"
    head -c 50000 /dev/urandom >"$1/odd.bin"
}

files() { (cd "$1" && ls); }

# exFAT has no tool that copies files without mounting: FILE mounted through
# exfat-fuse on a loop device of its own (exfat-fuse run by root wants a block
# device), then COMMAND run with the mount point, then all undone.
with_exfat_mount() {  # FILE COMMAND...
    image=$1
    shift
    loop=$(losetup -f --show "$image")
    mnt=$(mktemp -d)
    if ! mount.exfat-fuse "$loop" "$mnt"; then
        losetup -d "$loop"
        rmdir "$mnt"
        return 1
    fi
    status=0
    "$@" "$mnt" || status=$?
    umount "$mnt"
    losetup -d "$loop"
    rmdir "$mnt"
    return $status
}

exfat_fill() {  # GONE DIR MNT
    cp "$1" "$3/gone.bin" && sync || return 1
    for f in $(files "$2"); do cp "$2/$f" "$3/$f" || return 1; done
    rm "$3/gone.bin"
}

exfat_compare() {  # DIR MNT
    for f in $(files "$1"); do cmp "$1/$f" "$2/$f" || return 1; done
}

make_fs() {  # KIND FILE DIR
    kind=$1 file=$2 dir=$3
    content "$dir"
    gone=$(mktemp)
    head -c 400000 /dev/urandom >"$gone"
    case $kind in
    ext2 | ext4 | ext4-bigalloc)
        need mkfs.ext4 debugfs
        random_file "$file" 16
        staged=$(mktemp -d)
        cp "$dir"/* "$gone" "$staged/"
        case $kind in
        ext2) mkfs.ext2 -q -F -E nodiscard -d "$staged" "$file" ;;
        ext4) mkfs.ext4 -q -F -E nodiscard -L platix-ext4 -d "$staged" "$file" ;;
        *) mkfs.ext4 -q -F -E nodiscard -b 1024 -O bigalloc -C 16384 -d "$staged" "$file" 2>/dev/null ;;
        esac
        debugfs -w -R "rm $(basename "$gone")" "$file" >/dev/null 2>&1
        rm -r "$staged"
        ;;
    ntfs)
        need mkntfs ntfscp
        random_file "$file" 16
        mkntfs -F -Q -q -L platix-ntfs "$file" >/dev/null 2>&1
        for f in $(files "$dir"); do ntfscp -q "$file" "$dir/$f" "$f" >/dev/null 2>&1; done
        ;;
    fat12 | fat16 | fat32)
        need mkfs.vfat mcopy mdel
        case $kind in
        fat12) random_file "$file" 4; mkfs.vfat -F 12 "$file" >/dev/null ;;
        fat16) random_file "$file" 16; mkfs.vfat -F 16 -n PLATIX16 "$file" >/dev/null ;;
        *) random_file "$file" 40; mkfs.vfat -F 32 -s 1 -n PLATIX32 "$file" >/dev/null ;;
        esac
        mcopy -i "$file" "$gone" ::/gone.bin
        for f in $(files "$dir"); do mcopy -i "$file" "$dir/$f" "::/$f"; done
        mdel -i "$file" ::/gone.bin
        ;;
    exfat)
        need mkfs.exfat fsck.exfat
        random_file "$file" 16
        mkfs.exfat -L PLATIXEX "$file" >/dev/null
        # Files go in through exfat-fuse, which wants root here; without it the
        # file system stays empty and only its check is made.
        if [ "$(id -u)" -eq 0 ] && [ -e /dev/fuse ] && command -v mount.exfat-fuse >/dev/null &&
            command -v losetup >/dev/null; then
            with_exfat_mount "$file" exfat_fill "$gone" "$dir"
        else
            echo "exfat: no files (exfat-fuse needs root here)" >&2
            touch "$dir.empty"
        fi
        ;;
    swap)
        need mkswap blkid
        random_file "$file" 4
        mkswap "$file" >/dev/null 2>&1
        blkid -p -o value -s UUID "$file" >"$dir.swap-uuid"
        ;;
    *) echo "unknown kind $kind" >&2; exit 2 ;;
    esac
    rm -f "$gone"
}

check_fs() {  # KIND FILE DIR
    kind=$1 file=$2 dir=$3
    out=$(mktemp)
    case $kind in
    ext*)
        e2fsck -fn "$file" >"$out" 2>&1 || { cat "$out" >&2; exit 1; }
        for f in $(files "$dir"); do debugfs -R "dump /$f $out" "$file" >/dev/null 2>&1; cmp "$dir/$f" "$out"; done
        ;;
    ntfs)
        ntfsfix -n "$file" >"$out" 2>&1 || { cat "$out" >&2; exit 1; }
        for f in $(files "$dir"); do ntfscat "$file" "$f" >"$out"; cmp "$dir/$f" "$out"; done
        ;;
    fat*)
        fsck.vfat -n "$file" >"$out" 2>&1 || { cat "$out" >&2; exit 1; }
        for f in $(files "$dir"); do mcopy -o -i "$file" "::/$f" "$out"; cmp "$dir/$f" "$out"; done
        ;;
    exfat)
        fsck.exfat -n "$file" >"$out" 2>&1 || { cat "$out" >&2; exit 1; }
        [ -e "$dir.empty" ] || with_exfat_mount "$file" exfat_compare "$dir"
        ;;
    swap)
        [ "$(blkid -p -o value -s UUID "$file")" = "$(cat "$dir.swap-uuid")" ] || { echo "swap UUID changed" >&2; exit 1; }
        ;;
    esac
    rm -f "$out"
}

# Partitions of the disks, by sectors of 512 bytes: number kind first last type.
MBR_LAYOUT="1 ext4 2048 34815 83
5 fat16 36864 69631 6
6 swap 71680 79871 82"
MBR_EXTENDED="34816 47104"
MBR_MIB=40
GPT_LAYOUT="1 bios 2048 4095 ef02
2 ext4 4096 36863 8300
3 ntfs 36864 69631 0700
4 fat32 69632 151551 0700
5 swap 151552 159743 8200
6 unknown 159744 163839 8300"
GPT_MIB=84

make_disk() {  # DIR gpt|mbr
    top=$1
    if [ "$2" = mbr ]; then
        need sfdisk
        random_file "$top/disk.img" $MBR_MIB
        echo "$MBR_LAYOUT" >"$top/layout"
        {
            echo "label: dos"
            echo "$MBR_LAYOUT" | while read -r n kind first last type; do
                [ "$n" = 5 ] && echo "start=${MBR_EXTENDED% *}, size=${MBR_EXTENDED#* }, type=5"
                echo "start=$first, size=$((last - first + 1)), type=$type"
            done
        } | sfdisk -q "$top/disk.img" >/dev/null
    else
        need sgdisk
        random_file "$top/disk.img" $GPT_MIB
        echo "$GPT_LAYOUT" >"$top/layout"
        # shellcheck disable=SC2046
        sgdisk $(echo "$GPT_LAYOUT" | while read -r n kind first last type; do
            echo "-n $n:$first:$last -t $n:$type"
        done) "$top/disk.img" >/dev/null
    fi
    while read -r n kind first last type; do
        case $kind in bios | unknown) continue ;; esac
        make_fs "$kind" "$top/p$n.img" "$top/files"
        dd if="$top/p$n.img" of="$top/disk.img" bs=512 seek="$first" conv=notrunc status=none
        rm "$top/p$n.img"
    done <"$top/layout"
}

check_disk() {  # DIR IMAGE
    top=$1 image=$2
    if grep -q bios "$top/layout"; then
        sgdisk -v "$image" | grep -q "No problems found" || { sgdisk -v "$image" >&2; exit 1; }
    else
        sfdisk -q -V "$image" >/dev/null || { sfdisk -V "$image" >&2; exit 1; }
    fi
    while read -r n kind first last type; do
        case $kind in bios | unknown) continue ;; esac
        dd if="$image" of="$top/check.img" bs=512 skip="$first" count=$((last - first + 1)) status=none
        check_fs "$kind" "$top/check.img" "$top/files"
        rm "$top/check.img"
    done <"$top/layout"
}

case ${1:-} in
fs) make_fs "$2" "$3" "$4" ;;
checkfs) check_fs "$2" "$3" "$4" ;;
disk) make_disk "$2" "${3:-gpt}" ;;
checkdisk) check_disk "$2" "$3" ;;
*) echo "usage: $0 fs|checkfs|disk|checkdisk ..." >&2; exit 2 ;;
esac
