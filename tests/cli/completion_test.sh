#!/bin/bash
# The bash completion of platix-cli: what a Tab offers after each typed line.
# $1: the completion script.
set -u
source "$1" || exit 1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" && mkdir sub && touch a.img b.IMGC notes.txt

fails=0
# $1: the words typed (the last one is completed), $2: what is offered, sorted, one blank apart
expect() {
    read -r -a COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _platix_cli
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd' ')
    if [[ $got != "$2" ]]; then
        echo "after '$1': expected '$2', got '$got'"
        fails=$((fails + 1))
    fi
}

expect "platix-cli c" "check copy"
expect "platix-cli m" "mount"
expect "platix-cli mount " "a.img b.IMGC sub/"
expect "platix-cli mount a.img " "sub/"
expect "platix-cli mount --debug " "a.img b.IMGC sub/"
expect "platix-cli mount --debug a.img " "sub/"
expect "platix-cli mount -" "--debug --help"
expect "platix-cli umount " "sub/"
expect "platix-cli --v" "--version"
expect "platix-cli copy --ve" "--verify"
expect "platix-cli copy --ex" "--exact"
expect "platix-cli copy --fa" "--fast"
expect "platix-cli copy --progress " "auto lines none"
expect "platix-cli check --progress l" "lines"
expect "platix-cli copy --pro" "--progress --progress-interval"
expect "platix-cli info " "a.img b.IMGC sub/"
expect "platix-cli check a" "a.img"
expect "platix-cli list " ""
expect "platix-cli copy --map n" "notes.txt"
# disks: every whole disk /dev/disk/by-id names here, no partition
disks=$(for l in /dev/disk/by-id/*; do [[ -e $l && $l != *-part[0-9]* ]] && echo "$l"; done | LC_ALL=C sort | paste -sd' ')
expect "platix-cli copy /dev/disk/by-id/" "$disks"
expect "platix-cli info /dev/disk/by-id/" ""
exit $((fails > 0))
