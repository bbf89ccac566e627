#!/usr/bin/env bash
# Makes the trees' icon files STAR1.ICO, STAR2.ICO and STAR3.ICO in
# packaging/icons from the SVG pictures beside them: each at 16, 32 and 48
# pixels. Run it after changing a picture and commit the .ICO files; the
# build only copies them. Needs rsvg-convert (librsvg2-bin) and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for number in 1 2 3; do
  sizes=()
  for size in 16 32 48; do
    rsvg-convert -w "$size" -h "$size" -o "$work/star$number-$size.png" "star$number.svg"
    sizes+=("$work/star$number-$size.png")
  done
  convert "${sizes[@]}" "STAR$number.ICO"
done
