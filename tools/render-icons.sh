#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG (needs rsvg-convert from
# librsvg2-bin). The PNGs are kept in the repository, so a build needs no renderer.
set -euo pipefail
icons="$(cd "$(dirname "$0")/../data/icons" && pwd)"
for size in 256 128 96 72 64 48 32 16; do
  rsvg-convert -w "$size" -h "$size" "$icons/io.github.platix.Platix.svg" -o "$icons/$size.png"
done
