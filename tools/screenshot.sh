#!/usr/bin/env bash
# Saves a PNG of each window of the desktop program as a first-time user sees it,
# under a virtual X server (xvfb-run, package xvfb) with a fresh settings folder.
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
settings="$(mktemp -d)"
trap 'rm -rf "$settings"' EXIT
XDG_DATA_HOME="$settings" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$tool" "$out"
