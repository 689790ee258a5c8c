#!/usr/bin/env bash
# Takes a screenshot of the development build's window under a virtual X server:
#   scripts/screenshot.sh [launcher executable] [output png]
set -euo pipefail
cd "$(dirname "$0")/.."

exe="${1:-build/dev/src/launcher/VantrelLauncher}"
out="${2:-docs/screenshot.png}"
delay="${SCREENSHOT_DELAY:-4}"

unset QT_QPA_PLATFORMTHEME
export QT_QPA_PLATFORM=xcb
# shellcheck disable=SC2016  # the inner script expands its own arguments, given after it
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$1" & pid=$!
  sleep "$3"
  import -window root "$2.full.png"
  kill "$pid"
' _ "$exe" "$out" "$delay"
# The window is centred on the 1280x800 screen: keep just its area (970x670 by default).
geometry="${SCREENSHOT_GEOMETRY:-970x670+155+65}"
convert "$out.full.png" -crop "$geometry" +repage "$out"
rm -f "$out.full.png"
echo "$out"
