#!/usr/bin/env bash
# Checks that includes go one way between the source folders: each folder may include itself and
# the folders listed for it, nothing else (a logic folder never reaches the window side).
# Prints every include that climbs back; exits non-zero when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [core]=""
  [texts]="core"
  [theme]="core"
  [state]="core texts theme"
  [update]="core texts theme state"
  [game]="core texts theme state update"
  [publish]="core update"
  [ui]="core texts theme state update game"
  [app]="core texts theme state update game ui"
  [launcher]="core texts theme state update game ui app"
)

status=0
count=0
while IFS= read -r -d '' file; do
  folder="${file#src/}"
  folder="${folder%%/*}"
  [[ -v allowed[$folder] ]] || { echo "layers: $file: folder $folder has no row in $0"; status=1; continue; }
  while IFS= read -r target; do
    ((++count))
    [[ "$target" == "$folder" || " ${allowed[$folder]} " == *" $target "* ]] && continue
    echo "layers: $file includes $target/, which $folder/ may not"
    status=1
  done < <(sed -n -E 's@^[[:space:]]*#[[:space:]]*include[[:space:]]+"([a-z_]+)/.*@\1@p' "$file")
done < <(git ls-files -z 'src/*/*.cpp' 'src/*/*.h' 'src/*/*/*.cpp' 'src/*/*/*.h')
((status)) || echo "layers: ok ($count project includes)"
exit "$status"
