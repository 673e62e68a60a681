#!/usr/bin/env bash
# Builds the Debian package in a build folder (default: build, as the first CI step
# left it), checks it with lintian (no error allowed; warnings are shown) and its
# AppStream metadata with appstreamcli, installs it with apt-get, runs the installed
# platix-cli on an image it makes from installed files, and removes the package
# again (its dependencies stay). Installs packages, so it runs as root or with sudo.
# Usage: tools/deb-check.sh [BUILD_FOLDER]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$root" && realpath -m "${1:-build}")"
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)

bash "$root/tools/apt-install.sh" lintian appstream dpkg-dev desktop-file-utils
# The desktop entry, the polkit action and the launcher name the programs by their
# installed paths: the package's prefix is /usr.
cmake -S "$root" -B "$build" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j2
rm -f "$build"/platix_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/platix_*.deb)
deb=${debs[0]}
echo "== $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Architecture Depends
dpkg-deb --contents "$deb" | awk '{ print $6, $7, $8 }'

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "$deb"

work=$(mktemp -d)
installed=0
cleanup() {
  [ "$installed" -eq 1 ] && "${as_root[@]}" apt-get remove -y -qq platix >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

dpkg-deb --extract "$deb" "$work/root"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/io.github.platix.Platix.metainfo.xml"
desktop-file-validate "$work/root/usr/share/applications/io.github.platix.Platix.desktop"

echo "== install"
if dpkg-query -W -f='${Status}' platix 2>/dev/null | grep -q 'install ok installed'; then
  echo "platix is installed already: remove it first" >&2
  exit 1
fi
installed=1
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "$deb" >/dev/null
for program in /usr/bin/platix /usr/bin/platix-cli /usr/bin/platix-pkexec; do
  [ -x "$program" ] || { echo "$program is missing" >&2; exit 1; }
done
/usr/bin/platix-cli --version
/usr/bin/platix --version
# The plugin loads into the installed nbdkit.
nbdkit platix --dump-plugin | grep -qx 'name=platix'

# A small disk made of installed files, saved into a compressed image, described,
# checked and restored by the installed platix-cli.
disk="$work/disk.img"
cat /usr/share/doc/platix/copyright /usr/share/icons/hicolor/256x256/apps/io.github.platix.Platix.png >"$disk"
truncate -s 1M "$disk"
/usr/bin/platix-cli copy "$disk" "$work/disk.imgc" >/dev/null
/usr/bin/platix-cli info "$work/disk.imgc"
/usr/bin/platix-cli check "$work/disk.imgc" >/dev/null
/usr/bin/platix-cli copy "$work/disk.imgc" "$work/back.img" >/dev/null
cmp "$disk" "$work/back.img"

echo "== remove"
"${as_root[@]}" apt-get remove -y -qq platix >/dev/null
installed=0
[ ! -e /usr/bin/platix-cli ] || { echo "platix-cli is left after the removal" >&2; exit 1; }
echo "== the package installs, runs and is removed"
