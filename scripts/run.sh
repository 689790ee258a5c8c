#!/usr/bin/env bash
# Runs the launcher against a demo update server on this machine: installs the dependencies,
# starts nginx on https://127.0.0.1:8443 with a CA made for it and a small demo release
# (scripts/demo-server.sh), builds a packaged launcher that uses that server and trusts that CA
# into build/demo/launcher, and starts it. The server stops when the launcher exits, unless it
# was already running before.
# Usage: scripts/run.sh [--launcher-update]
#   --launcher-update  the server announces a newer launcher, signed with the demo key that
#                      this launcher trusts: it replaces itself at its first check
set -euo pipefail
cd "$(dirname "$0")/.."

announce=()
case "${1:-}" in
  "") ;;
  --launcher-update) announce=(--launcher-update) ;;
  *) sed -n '7,9p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac

scripts/install-deps.sh
state="$(scripts/demo-server.sh start "${announce[@]}")"
if [[ "$state" == started ]]; then
  trap 'scripts/demo-server.sh stop' EXIT
fi
echo "Demo update server: $(scripts/demo-server.sh url) ($state)"

scripts/package.sh --server "$(scripts/demo-server.sh url)" --ca-bundle build/demo/ca.pem \
  --launcher-public-key "$(scripts/demo-server.sh launcher-key)" build/demo/launcher
echo "Game folder: build/demo/launcher/Kalimor Brumelis; log: build/demo/launcher/data/launcher.log"
launcher="$PWD/build/demo/launcher/VantrelLauncher"
"$launcher"

# A launcher that replaced itself lives on as a new process from the same path: the server
# stays up until that one ends too.
replacement_running() {
  local process
  for process in /proc/[0-9]*; do
    [[ "$(readlink "$process/exe" 2>/dev/null)" == "$launcher" ]] && return 0
  done
  return 1
}
while replacement_running; do
  sleep 1
done
