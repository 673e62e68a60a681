#!/usr/bin/env bash
# Remakes the seeds of the partition-table and file-system fuzz targets with the
# tools that write those formats (sfdisk, sgdisk, mkfs.vfat, mtools, mkswap), on
# small image files; each seed keeps only the bytes its reader looks at, at most
# 64 KiB (the targets' longest input). No device is touched.
#   tools/make-fuzz-seeds.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tables="$root/fuzz/corpus/fuzz_disk_table"
maps="$root/fuzz/corpus/fuzz_fs_used_map"
mkdir -p "$tables" "$maps"

# A disk image of `bytes` made empty.
blank() { rm -f "$1"; truncate -s "$2" "$1"; }

# sfdisk on an image seen with 4096-byte sectors: a loop device of its own made
# for the image (root), detached after; sfdisk takes the sector size from it.
sfdisk_4096() {  # image; the script on stdin
  local loop
  loop=$(losetup -f --show -b 4096 "$1")
  sfdisk -q --no-reread --no-tell-kernel "$loop" >/dev/null || { losetup -d "$loop"; return 1; }
  sync
  losetup -d "$loop"
}

# GPT, 512-byte sectors, on a 64 KiB disk: two partitions, primary and backup copies.
blank "$work/gpt" 65536
sgdisk -a 1 -n 1:34:63 -t 1:8300 -n 2:64:93 -t 2:ef00 "$work/gpt" >/dev/null
cp "$work/gpt" "$tables/gpt-512"
# The same with its primary header wiped: only the backup at the end is sound.
cp "$work/gpt" "$tables/gpt-512-backup-only"
dd if=/dev/zero of="$tables/gpt-512-backup-only" bs=512 seek=1 count=1 conv=notrunc status=none

# GPT, 4096-byte sectors, on a 64 KiB disk (16 sectors): one partition.
blank "$work/gpt4k" 65536
printf 'label: gpt\nfirst-lba: 6\nstart=6, size=4\n' | sfdisk_4096 "$work/gpt4k"
cp "$work/gpt4k" "$tables/gpt-4096"

# MBR with a primary partition, an extended one and two logical ones in it (their
# EBRs inside the extended partition), 512-byte sectors, 64 KiB disk.
blank "$work/mbr" 65536
printf 'label: dos\nstart=2, size=20, type=83\nstart=30, size=90, type=5\nstart=32, size=30, type=83\nstart=70, size=40, type=b\n' |
  sfdisk -q "$work/mbr" >/dev/null
cp "$work/mbr" "$tables/mbr-logical"

# The same table with 4096-byte sectors.
blank "$work/mbr4k" 65536
printf 'label: dos\nstart=1, size=3, type=83\nstart=5, size=10, type=5\nstart=6, size=3, type=83\nstart=11, size=3, type=b\n' |
  sfdisk_4096 "$work/mbr4k"
cp "$work/mbr4k" "$tables/mbr-logical-4096"

# FAT12/16/32 with a few files, so the FAT holds chains; each cut to its first
# 64 KiB at most (the boot sector and the start of the first FAT: the rest of the
# partition reads as zeros in the target).
fat() {  # name, image bytes, mkfs.vfat options...
  local name=$1 bytes=$2
  shift 2
  blank "$work/$name" "$bytes"
  mkfs.vfat "$@" "$work/$name" >/dev/null
  head -c 20000 /dev/urandom >"$work/file-a"
  head -c 3000 /dev/urandom >"$work/file-b"
  MTOOLS_SKIP_CHECK=1 mcopy -i "$work/$name" "$work/file-a" "$work/file-b" ::
  MTOOLS_SKIP_CHECK=1 mdel -i "$work/$name" ::file-a  # a freed chain between used clusters
  MTOOLS_SKIP_CHECK=1 mcopy -i "$work/$name" "$work/file-b" ::file-c
  head -c 65536 "$work/$name" >"$maps/$name"
}
fat fat12 1048576 -F 12 -S 512 -s 1
fat fat16 4194304 -F 16 -S 512 -s 1
fat fat16-4096 33554432 -F 16 -S 4096 -s 1
fat fat32 34603008 -F 32 -S 512 -s 1

# Linux swap with a 4 KiB header page.
blank "$work/swap" 65536
mkswap -p 4096 "$work/swap" >/dev/null 2>&1
head -c 4096 "$work/swap" >"$maps/swap-4096"

# exFAT: 4 KiB clusters and a 4 KiB boundary, so the boot region, FAT, bitmap,
# up-case table and root directory all lie in the first 64 KiB.
blank "$work/exfat" 4194304
mkfs.exfat -b 4096 -c 4096 "$work/exfat" >/dev/null
head -c 65536 "$work/exfat" >"$maps/exfat"
