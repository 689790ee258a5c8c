#!/usr/bin/env bash
# Publishes a demo release of the game with vantrel-publish, as the update server serves it:
#   WWW_DIR/maj/version.json     the version record (1.0.1, a patch from 1.0.0, a rollback to 1.0.0)
#   WWW_DIR/maj/manifest.json    the digest of every file of 1.0.1
#   WWW_DIR/jeu/*.zip            the base archive 1.0.1 (152 MiB), the patch 1.0.0 -> 1.0.1
#                                (24 MiB), the full 1.0.0 (152 MiB)
#   WWW_DIR/launcher/            with --launcher, the new launcher the record announces, signed
# "Game.exe" is a small shell script that runs here in place of the Windows game; the game's
# data are incompressible bytes, so that a download lasts. The same arguments give the same
# files, so publishing again while the server serves changes nothing but the record; with the
# same arguments and the same tool it is skipped (WWW_DIR.stamp). Builds vantrel-publish first
# (build/packaged), logs each step beside WWW_DIR, and ends with vantrel-publish verify.
# Usage: scripts/make-demo-release.sh SERVER_URL WWW_DIR [--launcher FILE VERSION KEY.pem PUBLIC_KEY]
set -euo pipefail

usage() { sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
(($# == 2 || $# == 7)) || usage
server="$1"
www="$(realpath -m "$2")"
script="$(realpath "$0")"
launcher=()
verify=()
launcher_file=/dev/null
if (($# == 7)); then
  [[ "$3" == --launcher ]] || usage
  launcher_file="$(realpath "$4")"
  launcher=(--launcher "$launcher_file" --launcher-version "$5" --key "$(realpath "$6")")
  verify=(--public-key "$7")
fi

cd "$(dirname "$0")/.."
logs="$(dirname "$www")"
# The tool from the packaged preset (the build folder scripts/package.sh uses by default).
# shellcheck disable=SC2016 # the inner shell expands it
scripts/step.sh "Building vantrel-publish (Release, build/packaged)" build/packaged/build.log \
  bash -c 'cmake --preset packaged && cmake --build build/packaged --target vantrel-publish \
    -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"'
publish="$PWD/build/packaged/src/publish/vantrel-publish"

# Publishing takes seconds (three archives of up to 152 MiB): skipped when what it was made from
# is unchanged and the served tree still passes verify.
stamp_file="$www.stamp"
stamp="$(cat "$script" "$publish" "$launcher_file" | sha256sum | cut -c1-64) $server ${5:-} ${7:-}"
if [[ -f "$stamp_file" && "$(cat "$stamp_file")" == "$stamp" ]] &&
  "$publish" verify --root "$www" "${verify[@]}" >/dev/null 2>&1; then
  echo "Demo release 1.0.1 in $www (unchanged, verified)"
  exit 0
fi
rm -f "$stamp_file"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

game_script() {
  cat <<EOF
#!/bin/sh
# Kalimor Brumelis $1 (demo build): stands in for the Windows game. Each play adds to a save
# that the launcher's save manager lists and exports.
cd "\$(dirname "\$0")" || exit 1
mkdir -p Saves
echo "\$(date '+%Y-%m-%d %H:%M:%S') partie sauvegardée avec la version $1" >> Saves/partie_auto.sav
echo "Kalimor Brumelis $1 : la brume se lève..."
sleep 5
EOF
}

# noise NAME MIB: MIB MiB of incompressible bytes, the same for the same NAME every time (AES-CTR
# of zeros under a key drawn from the name).
noise() {
  head -c $(($2 * 1024 * 1024)) /dev/zero |
    openssl enc -aes-128-ctr -nosalt -K "$(printf '%s' "$1" | sha256sum | cut -c1-32)" \
      -iv 00000000000000000000000000000000
}

# release VERSION DIR: the whole game at VERSION.
release() {
  local version="$1" dir="$2"
  mkdir -p "$dir/data" "$dir/Saves"
  game_script "$version" > "$dir/Game.exe"
  chmod 755 "$dir/Game.exe"
  printf 'version=%s\nlangue=fr\n' "$version" > "$dir/data/config.ini"
  printf 'Carte du monde de Kalimor Brumelis, version %s.\n' "$version" > "$dir/data/monde.txt"
  ln "$work/textures.pak" "$dir/data/textures.pak"
  noise "musique $version" 24 > "$dir/data/musique.pak"
  if [[ "$version" != "1.0.0" ]]; then
    printf 'Les lanternes des marais éclairent la nuit.\n' > "$dir/data/lanternes.txt"
  fi
  # A save folder in the build: never published, so never copied over the player's saves.
  printf 'sauvegarde de test du studio\n' > "$dir/Saves/partie_exemple.sav"
}

# At the server's 3 MiB/s an install of 152 MiB lasts about 50 s, time enough to pause, resume
# and cancel; the update, which changes the music, about 8 s.
noise textures 128 > "$work/textures.pak"
release 1.0.0 "$work/1.0.0"
release 1.0.1 "$work/1.0.1"
cat > "$work/notes.txt" <<'EOF'
- Les lanternes des marais éclairent enfin la nuit.
- La carte du monde couvre les terres du nord.
- Les sauvegardes restent intactes à chaque mise à jour.
EOF

# 1.0.0 first: its base archive is the rollback of 1.0.1.
scripts/step.sh "Publishing the demo release 1.0.0" "$logs/publish-1.0.0.log" \
  "$publish" release --game "$work/1.0.0" --version 1.0.0 --out "$work/1.0.0-server" \
  --base-url "$server"
scripts/step.sh "Publishing the demo release 1.0.1 (patch from 1.0.0, rollback to 1.0.0)" \
  "$logs/publish-1.0.1.log" \
  "$publish" release --game "$work/1.0.1" --version 1.0.1 --out "$www" --base-url "$server" \
  --previous "$work/1.0.0" --previous-version 1.0.0 \
  --rollback "$work/1.0.0-server/jeu/kalimor_1.0.0_complet.zip" --rollback-version 1.0.0 \
  --changelog "$work/notes.txt" "${launcher[@]}"
"$publish" verify --root "$www" "${verify[@]}" >&2
echo "$stamp" > "$stamp_file"
echo "Demo release 1.0.1 in $www"
