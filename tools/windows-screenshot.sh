#!/usr/bin/env bash
# Saves a PNG of each window of platix.exe as a first-time user sees it, under Wine
# and a virtual X server with a fresh Wine prefix (so a fresh settings folder): the
# terms dialog, the source dialog with a sample image opened, the target dialog
# with a compressed image named, the main window after that copy, the about box.
# Only a sample image and its copy in a temporary folder are written.
# Needs the Windows build (build-windows, or PLATIX_WINDOWS_BUILD_DIR), xvfb and a
# Chinese font (fonts-noto-cjk), which is linked into the Wine prefix.
# Usage: tools/windows-screenshot.sh [OUTPUT_FOLDER [DPI]]
#   (default: screenshots-windows/, 96 DPI; 144 is a screen at 150 %, 192 at 200 %)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PLATIX_WINDOWS_BUILD_DIR:-$root/build-windows}"
out="${1:-$root/screenshots-windows}"
dpi="${2:-96}"
[[ "$dpi" =~ ^[1-9][0-9]*$ ]] || { echo "DPI must be a number, e.g. 96 or 144" >&2; exit 64; }
tool="$build/tools/platix-win32-screenshot.exe"
[ -f "$tool" ] || { echo "$tool is missing; build first: cmake --build build-windows -j2" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is missing (package xvfb)" >&2; exit 1; }
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
mkdir -p "$out"
out="$(cd "$out" && pwd)"

work="$(mktemp -d)"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
source "$root/tools/wine-display.sh"
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  stop_wine_display
  rm -rf "$work"
}
trap cleanup EXIT
start_wine_display
"$wine" wineboot --init >/dev/null 2>&1
link_cjk_fonts
# No window manager runs on the virtual server: Wine draws the title bars itself.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
# The screen's DPI, which Wine reads when a program starts.
"$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1

# A 3 MiB sample: data that compresses, a stretch of zeros, data that does not.
mkdir "$work/images"
sample="$work/images/usb-stick.img"
{ yes 'Platix sample image: a file system would live here.' || true; } | head -c $((1 << 20)) >"$sample"
head -c $((1 << 20)) /dev/zero >>"$sample"
head -c $((1 << 20)) /dev/urandom >>"$sample"
"$wine" "$tool" "$("$wine" winepath -w "$out" 2>/dev/null)" "$("$wine" winepath -w "$sample" 2>/dev/null)" \
  "$("$wine" winepath -w "$work/images/usb-stick.imgc" 2>/dev/null)"
ls "$out"
