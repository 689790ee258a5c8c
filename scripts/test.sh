#!/usr/bin/env bash
# Installs the dependencies, builds the development preset and runs the whole suite headless.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev
unset QT_QPA_PLATFORMTHEME
QT_QPA_PLATFORM=offscreen ctest --preset dev "$@"
