#!/usr/bin/env bash
# Cross-builds the Windows tests (preset windows-dev) and runs them under Wine with CTest,
# headless (QT_QPA_PLATFORM=offscreen), in the Wine prefix build/wine.
# Usage: scripts/test-windows.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-windows.sh --preset windows-dev

export WINEPREFIX="$PWD/build/wine" WINEDEBUG=-all
unset QT_QPA_PLATFORMTHEME
# Wine's own services start with the first program of a session and keep its output open: a
# test that started them would seem never to end. They start here, before CTest, under one
# server kept for the run (started first: a new prefix's wineboot would leave its own running).
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k' EXIT
[[ -f "$WINEPREFIX/system.reg" ]] || wineboot -i >/dev/null 2>&1
wine cmd.exe /c exit >/dev/null 2>&1

# Wine's certificate store is the host's list of trusted roots, read by each program: the tests
# get a private copy of it, bound over the list in a mount namespace of their own, that the
# HTTPS test adds its CA to (the machine's list stays as it is).
roots="$PWD/build/wine-roots.pem"
cp /etc/ssl/certs/ca-certificates.crt "$roots"
run=(ctest --preset windows-dev "$@")
if unshare --mount --propagation private true 2>/dev/null; then
  # shellcheck disable=SC2016  # expanded by the inner shell
  VANTREL_WINE_ROOTS="$(winepath -w "$roots")" unshare --mount --propagation private \
    bash -c 'mount --bind "$0" /etc/ssl/certs/ca-certificates.crt && exec "$@"' "$roots" "${run[@]}"
else
  echo "test-windows.sh: no mount namespace here, the Windows store test is skipped" >&2
  "${run[@]}"
fi
