#!/bin/bash
# One image to many machines: multicast (deploy send / deploy receive through udpcast)
# against sending it to each receiver in turn through a pipe (a TCP connection between
# the namespaces, as `ssh host cat image | platix-cli copy - target` would make one).
#
#   sudo bench/deploy_bench.sh PLATIX_CLI [SIZE_MIB [RECEIVER_COUNTS]]
#
# Builds a switch namespace with a bridge and one namespace per machine (veth pairs,
# addresses from 198.18.0.0/15 only; nothing in the machine's own namespace), makes a
# disk-like file of SIZE_MIB (default 1024) and its compressed image, and measures the
# wall time until every receiver has restored the image and checked its digest, for
# each count in RECEIVER_COUNTS (default "1 2 4"). Receivers restore onto null.img
# (decoded and checked, nothing written), so the disk of this machine is not what is
# measured. Everything is taken down at the end, also on failure.
set -euo pipefail

cli=$(readlink -f "${1:?usage: deploy_bench.sh PLATIX_CLI [SIZE_MIB [RECEIVER_COUNTS]]}")
size_mib=${2:-1024}
counts=${3:-1 2 4}
[[ $(id -u) == 0 ]] || { echo "needs root (network namespaces)" >&2; exit 2; }
command -v udp-sender >/dev/null || { echo "needs udpcast" >&2; exit 2; }

tag=$$
sw=pxbsw$tag
work=$(mktemp -d)
namespaces=()
cleanup() {
    for ns in "${namespaces[@]}"; do
        for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null || true; done
        ip netns del "$ns" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

max=0
for n in $counts; do ((n > max)) && max=$n; done
ip netns add "$sw"
namespaces+=("$sw")
ip netns exec "$sw" ip link add br0 type bridge
ip netns exec "$sw" ip link set br0 up
for ((k = 0; k <= max; k++)); do
    mkdir -p "$work/m$k"  # each receiver's null.img in a folder of its own
    ns=pxbm$k-$tag
    ip netns add "$ns"
    namespaces+=("$ns")
    ip link add "p$k" netns "$sw" type veth peer name eth0 netns "$ns"
    ip netns exec "$sw" ip link set "p$k" master br0 up
    ip netns exec "$ns" ip link set lo up
    ip netns exec "$ns" ip addr add "198.18.0.$((k + 1))/24" brd + dev eth0
    ip netns exec "$ns" ip link set eth0 up
done

# A third random, a third text, a third zeros, in 1 MiB stretches.
echo "making a ${size_mib} MiB disk and its image..." >&2
python3 - "$work/disk.img" "$size_mib" <<'PY'
import os, sys
path, mib = sys.argv[1], int(sys.argv[2])
text = (b"platix deployment benchmark " * 40000)[:1 << 20]
with open(path, "wb") as f:
    for i in range(mib):
        f.write(os.urandom(1 << 20) if i % 3 == 0 else text if i % 3 == 1 else bytes(1 << 20))
PY
"$cli" copy --fast "$work/disk.img" "$work/disk.imgc" >/dev/null
rm -f "$work/disk.img"
image_bytes=$(stat -c %s "$work/disk.imgc")

# The TCP ends of the unicast runs: a listener that copies one connection to its
# standard output, and a sender of a file.
# (the interpreter itself: a version manager's shim would add seconds to every start)
py=$(python3 -c 'import sys; print(sys.executable)')
cat >"$work/listen.py" <<'PY'
import socket, shutil, sys
s = socket.create_server(("0.0.0.0", 9000))
c, _ = s.accept()
shutil.copyfileobj(c.makefile("rb"), sys.stdout.buffer, 1 << 20)
PY
cat >"$work/send.py" <<'PY'
import socket, sys, time
for attempt in range(300):
    try:
        c = socket.create_connection((sys.argv[1], 9000))
        break
    except ConnectionRefusedError:
        time.sleep(0.1)
else:
    sys.exit("no listener")
with open(sys.argv[2], "rb") as f:
    c.sendfile(f)
c.close()
PY

seconds() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc; }

printf '| receivers | multicast (s) | one after another over TCP into a pipe (s) |\n|---|---|---|\n'
for n in $counts; do
    # multicast: the receivers start first and wait for the sender
    pids=()
    for ((k = 1; k <= n; k++)); do
        (cd "$work/m$k" && ip netns exec "pxbm$k-$tag" "$cli" deploy receive --interface eth0 --max-wait 120s \
            null.img >"$work/r$k.log" 2>&1) &
        pids+=($!)
    done
    sleep 1
    start=$(seconds)
    ip netns exec "pxbm0-$tag" "$cli" deploy send --receivers "$n" --interface eth0 --max-wait 120s \
        "$work/disk.imgc" >"$work/send.log" 2>&1
    for pid in "${pids[@]}"; do wait "$pid"; done
    multicast=$(elapsed "$start" "$(seconds)")
    # unicast: each receiver in turn, the image through a TCP connection into a pipe
    start=$(seconds)
    for ((k = 1; k <= n; k++)); do
        (cd "$work/m$k" && ip netns exec "pxbm$k-$tag" sh -c \
            "'$py' '$work/listen.py' | '$cli' copy - null.img" >"$work/u$k.log" 2>&1) &
        receiver=$!
        ip netns exec "pxbm0-$tag" "$py" "$work/send.py" "198.18.0.$((k + 1))" "$work/disk.imgc"
        wait "$receiver"
    done
    unicast=$(elapsed "$start" "$(seconds)")
    printf '| %s | %.1f | %.1f |\n' "$n" "$multicast" "$unicast"
done
echo "(image: $image_bytes bytes compressed from $size_mib MiB)"
