#!/usr/bin/env bash
# Runs clang-tidy-14 with the project's .clang-tidy over its own sources (src/), using the
# compile commands of the dev preset. Not part of CI: a developer runs it and reads the findings.
# Extra arguments go to run-clang-tidy-14 (scripts/tidy.sh -fix).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset dev >/dev/null
# Each file's count of the warnings that the checks or the header filter left out is noise.
run-clang-tidy-14 -quiet -p build/dev "$@" "^$PWD/src/" 2>&1 | grep -Ev '^[0-9]+ warnings? generated\.$'
