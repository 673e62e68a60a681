#!/usr/bin/env bash
# The Windows side of CI: cross-builds with MinGW-w64, runs the Windows tests
# through Wine and builds the ZIP and the NSIS installer. Run from the source tree.
# BUILD_DIR (default build-windows) is the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-windows}
start=$SECONDS

bash tools/install-windows-deps.sh

# A Wine prefix of this run's own, silent, with one wineserver kept for the whole run.
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/platix-wine.XXXXXX")
export WINEPREFIX WINEDEBUG=-all
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
source tools/wine-display.sh
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  stop_wine_display
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# The desktop program's tests create windows: a virtual X server for the run.
start_wine_display
"$wineserver" -p
"$wine" wineboot --init >/dev/null 2>&1
link_cjk_fonts

# -O2 as the Linux build has it: GCC 12's -O3 warns falsely inside libstdc++'s strings.
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
cmake --build "$build" -j2
# A Wine process now and then dies while starting (no output, a few milliseconds):
# tools/wine-run.sh starts such a process again, test discovery included; a test that
# still fails runs once more, and a test that fails twice fails the run.
ctest --test-dir "$build" --output-on-failure -j2 --repeat until-pass:2
(cd "$build" && cpack)  # ZIP and NSIS installer
bash tools/check-windows-package.sh "$build"
ls -l "$build"/Platix-*-win64.*
echo "Windows build, tests and packages: $((SECONDS - start)) s"
