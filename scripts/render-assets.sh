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

# The Windows executable's icon, from the window's.
convert assets/window_icon.png -define icon:auto-resize=256,64,48,32,16 src/launcher/VantrelLauncher.ico
echo src/launcher/VantrelLauncher.ico
