#!/usr/bin/env bash
# Installs the Debian packages of the Windows build: the MinGW-w64 compilers (posix
# threads), the GoogleTest sources to build for Windows, 64-bit Wine to run the
# tests, and NSIS for the installer; for the desktop program icotool and
# rsvg-convert (its icon), Xvfb (its tests create windows) and the Noto CJK fonts
# (Chinese text under Wine).
set -euo pipefail
packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest wine64 nsis cmake icoutils librsvg2-bin
          xvfb fonts-noto-cjk
          libxxhash-dev)  # xxhash.h, compiled inline into the Windows build
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
