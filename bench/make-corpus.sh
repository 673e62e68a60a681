#!/bin/sh
# Makes the codec benchmark's data sets in the folder given:
#   ext4.img    a 256 MiB ext4 file system holding about 160 MiB of this machine's
#               files under /usr (a fixed list of folders), free space left as zeros
#   mixed.bin   64 MiB of text, program files and short zero runs, with no 64 KiB
#               block that is all zeros
#   random.bin  64 MiB of pseudo-random bytes
# The same machine gives the same files on every run.
set -eu

out=${1:?usage: make-corpus.sh FOLDER}
mkdir -p "$out"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT INT TERM

# One pass of Python: the files for the file system (a fixed list of folders, in
# sorted order, until the budget is used up), then the mixed and random data.
python3 - "$stage/root" "$out/mixed.bin" "$out/random.bin" <<'PY'
import os, random, shutil, sys
root, mixed_path, random_path = sys.argv[1], sys.argv[2], sys.argv[3]

def files(folders, suffixes=()):
    """Regular files below the folders, in sorted order, links left out."""
    for folder in folders:
        for dirpath, dirnames, filenames in os.walk(folder):
            dirnames.sort()
            for name in sorted(filenames):
                path = os.path.join(dirpath, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                if suffixes and not name.endswith(suffixes):
                    continue
                yield path

budget = 160 * 1024 * 1024
used = 0
for path in files(["/usr/share/doc", "/usr/include", "/usr/lib/python3.11", "/usr/bin"]):
    size = os.path.getsize(path)
    if size > 8 * 1024 * 1024 or used + size > budget:
        continue
    target = os.path.join(root, path.lstrip("/"))
    os.makedirs(os.path.dirname(target), exist_ok=True)
    try:
        shutil.copyfile(path, target)
    except OSError:
        continue
    used += size

size = 64 * 1024 * 1024

def pool(folders, suffixes, limit):
    data = bytearray()
    for path in files(folders, suffixes):
        try:
            with open(path, "rb") as f:
                data += f.read(1024 * 1024)
        except OSError:
            continue
        if len(data) >= limit:
            return bytes(data[:limit])
    return bytes(data)

text = pool(["/usr/include", "/usr/share/doc"], (".h", "copyright", ".txt", ".md"), 16 * 1024 * 1024)
binary = pool(["/usr/bin", "/usr/lib/x86_64-linux-gnu"], (), 16 * 1024 * 1024)
rng = random.Random(20240601)
mixed = bytearray()
while len(mixed) < size:
    kind = rng.random()
    if kind < 0.45:
        n = rng.randint(512, 16384)
        at = rng.randrange(len(text) - n)
        mixed += text[at:at + n]
    elif kind < 0.9:
        n = rng.randint(512, 16384)
        at = rng.randrange(len(binary) - n)
        mixed += binary[at:at + n]
    else:
        mixed += bytes(rng.randint(16, 4096))
del mixed[size:]
block = 65536
for start in range(0, size, block):
    if not any(mixed[start:start + block]):
        at = rng.randrange(len(text) - block)
        mixed[start:start + block] = text[at:at + block]
with open(mixed_path, "wb") as f:
    f.write(mixed)
with open(random_path, "wb") as f:
    f.write(random.Random(7).randbytes(size))
PY
rm -f "$out/ext4.img"
truncate -s 256M "$out/ext4.img"
mkfs.ext4 -q -F -b 4096 -E nodiscard -d "$stage/root" "$out/ext4.img"
ls -l "$out"
