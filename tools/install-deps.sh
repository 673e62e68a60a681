#!/usr/bin/env bash
# Installs the Debian packages needed to build and test the program.
set -euo pipefail
packages=(build-essential cmake pkg-config libgtest-dev qt6-base-dev libfuse3-dev fuse3 gddrescue libxxhash-dev
          util-linux fdisk e2fsprogs desktop-file-utils libudev1
          qt6-translations-l10n)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
