#!/usr/bin/env bash
# The start-up benchmark of the Windows build: the packaged VantrelLauncher.exe against a bare
# Qt window built the same way (preset windows-bench), both under Wine on an X server of their
# own (xvfb-run), timed by the Linux bench_startup (exec to the first window mapped). Wine's
# server and services are started and warm before the first round, in the prefix
# build/wine-bench.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-windows.sh --preset windows-bench
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_startup

out="$PWD/build/windows-bench"
for exe in src/launcher/VantrelLauncher bench/bare_window; do
  printf '#!/bin/sh\nexec wine "%s"\n' "$out/$exe.exe" >"$out/$(basename "$exe").sh"
  chmod +x "$out/$(basename "$exe").sh"
done
export WINEPREFIX="$PWD/build/wine-bench" WINEDEBUG=-all
export VANTREL_BENCH_LAUNCHER="$out/VantrelLauncher.sh" VANTREL_BENCH_REFERENCE="$out/bare_window.sh"
unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME
mkdir -p "$WINEPREFIX"
# shellcheck disable=SC2016  # expanded by the inner shell
xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
  wineserver -p
  trap "wineserver -k" EXIT
  [[ -f "$WINEPREFIX/system.reg" ]] || wineboot -i >/dev/null 2>&1
  wine cmd.exe /c exit >/dev/null 2>&1
  build/bench/bench/bench_startup
'
