#!/usr/bin/env bash
# Runs the launcher against a demo update server on this machine: installs the dependencies,
# starts nginx on https://127.0.0.1:8443 with a CA made for it and a small demo release
# (scripts/demo-server.sh), builds a packaged launcher that uses that server and trusts that CA
# into build/demo/launcher, and starts it. The server stops when the launcher exits, unless it
# was already running before.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
state="$(scripts/demo-server.sh start)"
if [[ "$state" == started ]]; then
  trap 'scripts/demo-server.sh stop' EXIT
fi
echo "Demo update server: $(scripts/demo-server.sh url) ($state)"

scripts/package.sh --server "$(scripts/demo-server.sh url)" --ca-bundle build/demo/ca.pem \
  build/demo/launcher
echo "Game folder: build/demo/launcher/Kalimor Brumelis; log: build/demo/launcher/data/launcher.log"
build/demo/launcher/VantrelLauncher
