#!/usr/bin/env bash
# Runs one Qt Test executable under Wine for CTest (the windows-dev preset's emulator) and
# prints its report: Qt Test's standard output does not reach a pipe under Wine, a file does.
# Usage: scripts/wine-test.sh TEST.exe [test arguments...]
set -uo pipefail
report="$(mktemp)"
trap 'rm -f "$report"' EXIT
wine "$@" -o "$(winepath -w "$report"),txt"
code=$?
cat "$report"
exit "$code"
