#!/usr/bin/env bash
# Runs the launcher against a demo update server on this machine: installs the dependencies,
# starts nginx on https://127.0.0.1:8443 with a CA made for it and a demo release of 152 MiB
# (scripts/demo-server.sh), builds a packaged launcher that uses that server and trusts that CA
# into build/demo/launcher, and starts it. Each build and publishing step says what it does and
# keeps its output in a log. The server stops when the launcher exits, unless it was already
# running before. docs/demo.md tells how to try each flow.
# Usage: scripts/run.sh [--from 1.0.0] [--launcher-update]
#   --from 1.0.0       installs the older release 1.0.0 into the game folder first (the
#                      server's rollback archive) and records it, so that the launcher offers
#                      the update to 1.0.1
#   --launcher-update  the server announces a newer launcher, signed with the demo key that
#                      this launcher trusts: it replaces itself at its first check
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '8,13p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

announce=()
from=""
while (($#)); do
  case "$1" in
    --launcher-update) announce=(--launcher-update); shift ;;
    --from)
      (($# >= 2)) || usage
      [[ "$2" == 1.0.0 ]] ||
        { echo "run.sh: the demo server offers 1.0.0 only as an older release" >&2; exit 2; }
      from="$2"
      shift 2
      ;;
    *) usage ;;
  esac
done

launcher_dir=build/demo/launcher
game="$launcher_dir/Kalimor Brumelis"
prefs="$launcher_dir/data/user_prefs.json"

# pref NAME DEFAULT: a text member of the launcher's preferences file, as written there.
pref() {
  sed -n "s/^ *\"$1\": \"\\(.*\\)\",\\{0,1\\}\$/\\1/p" "$prefs" 2>/dev/null | grep . || echo "$2"
}

# The release VERSION in the game folder, as the launcher's rollback would leave it (saves
# kept, other files replaced), and recorded in the preferences file in the launcher's own form.
install_older() {
  local version="$1" archive="build/demo/www/jeu/kalimor_${1}_complet.zip"
  echo "Installing the release $version into $game..."
  mkdir -p "$game"
  find "$game" -mindepth 1 -maxdepth 1 ! -name Saves -exec rm -rf {} +
  # The archive's single top folder is "Kalimor Brumelis".
  unzip -q -o "$archive" -d "$launcher_dir"
  local path="$PWD/$game"
  path="${path//\\/\\\\}"
  path="${path//\"/\\\"}"
  local language last_scene
  language="$(pref language fr)"
  last_scene="$(pref last_scene "")"
  mkdir -p "$(dirname "$prefs")"
  printf '{\n    "install_path": "%s",\n    "language": "%s",\n    "version_locale": "%s",\n    "last_scene": "%s"\n}' \
    "$path" "$language" "$version" "$last_scene" > "$prefs"
}

scripts/install-deps.sh
state="$(scripts/demo-server.sh start "${announce[@]}")"
if [[ "$state" == started ]]; then
  trap 'scripts/demo-server.sh stop' EXIT
fi
echo "Demo update server: $(scripts/demo-server.sh url) ($state)"

scripts/package.sh --server "$(scripts/demo-server.sh url)" --ca-bundle build/demo/ca.pem \
  --launcher-public-key "$(scripts/demo-server.sh launcher-key)" "$launcher_dir"
[[ -z "$from" ]] || install_older "$from"
echo "Game folder: $game"
echo "Log: $launcher_dir/data/launcher.log"
launcher="$PWD/$launcher_dir/VantrelLauncher"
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
