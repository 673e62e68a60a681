#!/usr/bin/env bash
# Checks the Windows packages that `cpack` made in a build folder:
#   tools/check-windows-package.sh [BUILD_DIR]   (default build-windows)
# Every shortcut the installer creates must point at a file the installer puts
# there, its licence page must show the licence, and the ZIP must hold the programs
# and the documents with Windows line ends.
set -euo pipefail
build=${1:-build-windows}
nsis_dir=$(ls -d "$build"/_CPack_Packages/*/NSIS)
script=$nsis_dir/project.nsi
staged=$(ls -d "$nsis_dir"/Platix-*-win64)
zip=$(ls "$build"/Platix-*-win64.zip)
status=0
fail() { echo "package check: $*" >&2; status=1; }

[ -f "$script" ] || { echo "package check: no installer script in $nsis_dir" >&2; exit 1; }

# The uninstaller is written at install time, so it counts as installed.
uninstaller=$(sed -n 's/^ *WriteUninstaller "\$INSTDIR\\\(.*\)"/\1/p' "$script" | tr -d '\r')
shortcuts=0
while IFS= read -r target; do
  shortcuts=$((shortcuts + 1))
  relative=${target#\$INSTDIR\\}
  [ "$relative" != "$target" ] || { fail "shortcut target outside the install folder: $target"; continue; }
  relative=${relative//\\//}
  relative=${relative#./}
  relative=${relative//\/.\//\/}
  [ "$relative" = "$uninstaller" ] && continue
  [ -f "$staged/$relative" ] || fail "shortcut points to $target, which the installer does not install"
done < <(grep -o 'CreateShortCut "[^"]*" "[^"]*"' "$script" | sed 's/^CreateShortCut "[^"]*" "\(.*\)"$/\1/')
[ "$shortcuts" -gt 0 ] || fail "the installer creates no shortcut"

licence_page=$(sed -n 's/.*MUI_PAGE_LICENSE "\(.*\)".*/\1/p' "$script" | head -n 1)
if [ -z "$licence_page" ] || ! grep -q "GNU GENERAL PUBLIC LICENSE" "$licence_page"; then
  fail "the installer's licence page does not show the licence (${licence_page:-none})"
fi

listing=$(unzip -Z1 "$zip")
for file in platix.exe platix-cli.exe README.txt LICENSE.txt; do
  grep -q -E "(^|/)$file\$" <<<"$listing" || fail "$file missing from $(basename "$zip")"
done
for doc in README.txt LICENSE.txt; do
  entry=$(grep -E "(^|/)$doc\$" <<<"$listing" | head -n 1)
  [ -n "$entry" ] || continue
  lf=$(unzip -p "$zip" "$entry" | grep -c -v $'\r$' || true)
  [ "$lf" -eq 0 ] || fail "$doc in the ZIP has $lf lines without Windows line ends"
done

[ $status -eq 0 ] && echo "package check: $shortcuts shortcuts, licence page and ZIP contents right"
exit $status
