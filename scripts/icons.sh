#!/usr/bin/env bash
# Renders the hand-drawn dist/pagetrace.svg into the PNG sizes of the hicolor
# icon theme under dist/icons/ (committed; run again after editing the SVG).
# Uses librsvg's renderer, so the PNGs do not depend on our own encoder.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
scripts/deps.sh $ICON_PACKAGES
for size in 16 24 32 48 64 128 256; do
  dir="dist/icons/hicolor/${size}x${size}/apps"
  mkdir -p "$dir"
  rsvg-convert -w "$size" -h "$size" dist/pagetrace.svg -o "$dir/pagetrace.png"
done
echo "icons: rendered $(find dist/icons -name '*.png' | wc -l) sizes"
