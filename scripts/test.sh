#!/usr/bin/env bash
# Installs the dependencies, builds a preset with tests and runs its whole suite headless.
# Usage: scripts/test.sh [--preset NAME] [ctest arguments...]
#   --preset NAME  dev (default), asan or tsan; every other argument goes to ctest
set -euo pipefail
cd "$(dirname "$0")/.."

preset=dev
if [[ "${1:-}" == --preset ]]; then
  (($# >= 2)) || { sed -n '3,4p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
  preset="$2"
  shift 2
fi

scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
unset QT_QPA_PLATFORMTHEME
QT_QPA_PLATFORM=offscreen ctest --preset "$preset" "$@"
