#!/usr/bin/env bash
# Installs the Debian packages needed to build and test the program.
set -euo pipefail
packages=(build-essential cmake pkg-config libgtest-dev qt6-base-dev libfuse3-dev fuse3 gddrescue libxxhash-dev
          util-linux fdisk e2fsprogs desktop-file-utils libudev1
          qt6-translations-l10n
          libblkid-dev libmount-dev libext2fs-dev ntfs-3g-dev
          gdisk dosfstools mtools ntfs-3g exfatprogs exfat-fuse cryptsetup-bin
          nbdkit nbdkit-plugin-dev libnbd-bin
          udpcast iproute2
          liblzo2-dev)
bash "$(dirname "$0")/apt-install.sh" "${packages[@]}"
