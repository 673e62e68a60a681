#!/usr/bin/env bash
# Installs the Debian packages of the Windows build: the MinGW-w64 compilers (posix
# threads), the GoogleTest sources to build for Windows, 64-bit Wine to run the
# tests, and NSIS for the installer; for the desktop program icotool and
# rsvg-convert (its icon), Xvfb (its tests create windows) and the Noto CJK fonts
# (Chinese text under Wine).
set -euo pipefail
packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest wine64 nsis cmake icoutils librsvg2-bin
          xvfb fonts-noto-cjk unzip
          libxxhash-dev)  # xxhash.h, compiled inline into the Windows build
bash "$(dirname "$0")/apt-install.sh" "${packages[@]}"
