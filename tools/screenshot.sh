#!/usr/bin/env bash
# Saves a PNG of each window of the desktop program as a first-time user sees it,
# under a virtual X server (xvfb-run, package xvfb) with a fresh settings folder:
# the terms dialog, the source dialog with a sample image opened, the target dialog
# with a compressed image named, the main window after that copy, the about box.
# Only a sample image and its copy in a temporary folder are written.
# Chinese text needs a CJK font (fonts-noto-cjk).
# Usage: tools/screenshot.sh [OUTPUT_FOLDER]   (default: screenshots/; build first)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PLATIX_BUILD_DIR:-$root/build}"
out="${1:-$root/screenshots}"
tool="$build/tools/platix-screenshot"
if [ ! -x "$tool" ]; then
  echo "$tool is missing; build first: cmake --build build -j2" >&2
  exit 1
fi
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (package xvfb)" >&2; exit 1; }
fc-list :lang=zh family 2>/dev/null | grep -q . || echo "warning: no Chinese font (package fonts-noto-cjk)" >&2
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/settings" "$work/images"
# A 48 MiB sample: data that compresses, a stretch of zeros, data that does not.
sample="$work/images/usb-stick.img"
{ yes 'Platix sample image: a file system would live here.' || true; } | head -c $((16 << 20)) >"$sample"
head -c $((16 << 20)) /dev/zero >>"$sample"
head -c $((16 << 20)) /dev/urandom >>"$sample"
XDG_DATA_HOME="$work/settings" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$tool" "$out" "$sample" "$work/images/usb-stick.imgc"
