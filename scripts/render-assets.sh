#!/usr/bin/env bash
# Renders the launcher's pictures from their SVG sources (assets/src/*.svg) into assets/*.png,
# at the size each source declares. Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/.."

for source in assets/src/*.svg; do
  name="$(basename "$source" .svg)"
  rsvg-convert "$source" -o "assets/$name.png"
  echo "assets/$name.png"
done
