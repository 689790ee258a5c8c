#!/usr/bin/env bash
# Runs one Qt Test executable under Wine for CTest (the windows-dev preset's emulator) and
# prints its report: Qt Test's standard output does not reach a pipe under Wine, a file does.
# Usage: scripts/wine-test.sh TEST.exe [test arguments...]
set -uo pipefail
# Wine keeps Unix's QT_ variables from Windows programs (they are the host Qt's) and passes
# WINEQT_ ones on as QT_: CTest's QT_QPA_PLATFORM=offscreen reaches the test so.
while IFS= read -r name; do
  export "WINE$name=${!name}"
done < <(compgen -e | grep '^QT_')
report="$(mktemp)"
trap 'rm -f "$report"' EXIT
wine "$@" -o "$(winepath -w "$report"),txt"
code=$?
cat "$report"
exit "$code"
