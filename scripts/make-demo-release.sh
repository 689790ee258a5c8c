#!/usr/bin/env bash
# Publishes a small demo release of the game with vantrel-publish, as the update server serves it:
#   WWW_DIR/maj/version.json     the version record (1.0.1, a patch from 1.0.0, a rollback to 1.0.0)
#   WWW_DIR/maj/manifest.json    the digest of every file of 1.0.1
#   WWW_DIR/jeu/*.zip            the base archive 1.0.1, the patch 1.0.0 -> 1.0.1, the full 1.0.0
#   WWW_DIR/launcher/            with --launcher, the new launcher the record announces, signed
# "Game.exe" is a small shell script that runs here in place of the Windows game. The same
# arguments give the same files, so publishing again while the server serves changes nothing
# but the record. Ends with vantrel-publish verify.
# Usage: scripts/make-demo-release.sh SERVER_URL WWW_DIR [--launcher FILE VERSION KEY.pem PUBLIC_KEY]
set -euo pipefail

usage() { sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
(($# == 2 || $# == 7)) || usage
server="$1"
www="$(realpath -m "$2")"
launcher=()
verify=()
if (($# == 7)); then
  [[ "$3" == --launcher ]] || usage
  launcher=(--launcher "$(realpath "$4")" --launcher-version "$5" --key "$(realpath "$6")")
  verify=(--public-key "$7")
fi

cd "$(dirname "$0")/.."
# The tool from the packaged preset (the build folder scripts/package.sh uses by default).
cmake --preset packaged >/dev/null
cmake --build build/packaged --target vantrel-publish -j "$(nproc)" >/dev/null
publish="$PWD/build/packaged/src/publish/vantrel-publish"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

game_script() {
  cat <<EOF
#!/bin/sh
# Kalimor Brumelis $1 (demo build): stands in for the Windows game.
cd "\$(dirname "\$0")" || exit 1
mkdir -p Saves
echo "\$(date '+%Y-%m-%d %H:%M:%S') partie lancée avec la version $1" >> Saves/journal_des_parties.txt
echo "Kalimor Brumelis $1 : la brume se lève..."
sleep 5
EOF
}

# release VERSION DIR: the whole game at VERSION.
release() {
  local version="$1" dir="$2"
  mkdir -p "$dir/data" "$dir/Saves"
  game_script "$version" > "$dir/Game.exe"
  chmod 755 "$dir/Game.exe"
  printf 'version=%s\nlangue=fr\n' "$version" > "$dir/data/config.ini"
  printf 'Carte du monde de Kalimor Brumelis, version %s.\n' "$version" > "$dir/data/monde.txt"
  cp "$work/textures.pak" "$dir/data/textures.pak"
  if [[ "$version" != "1.0.0" ]]; then
    printf 'Les lanternes des marais éclairent la nuit.\n' > "$dir/data/lanternes.txt"
  fi
  # A save folder in the build: never published, so never copied over the player's saves.
  printf 'sauvegarde de test du studio\n' > "$dir/Saves/partie_exemple.sav"
}

# Large enough (and incompressible) for the progress bar to show; the server paces archives.
# The same bytes every time: AES-CTR of zeros under a fixed key.
head -c $((24 * 1024 * 1024)) /dev/zero |
  openssl enc -aes-128-ctr -nosalt -K 00112233445566778899aabbccddeeff -iv 00000000000000000000000000000000 > "$work/textures.pak"
release 1.0.0 "$work/1.0.0"
release 1.0.1 "$work/1.0.1"
cat > "$work/notes.txt" <<'EOF'
- Les lanternes des marais éclairent enfin la nuit.
- La carte du monde couvre les terres du nord.
- Les sauvegardes restent intactes à chaque mise à jour.
EOF

# 1.0.0 first: its base archive is the rollback of 1.0.1.
"$publish" release --game "$work/1.0.0" --version 1.0.0 --out "$work/1.0.0-server" \
  --base-url "$server" >/dev/null
"$publish" release --game "$work/1.0.1" --version 1.0.1 --out "$www" --base-url "$server" \
  --previous "$work/1.0.0" --previous-version 1.0.0 \
  --rollback "$work/1.0.0-server/jeu/kalimor_1.0.0_complet.zip" --rollback-version 1.0.0 \
  --changelog "$work/notes.txt" "${launcher[@]}" >/dev/null
"$publish" verify --root "$www" "${verify[@]}" >&2
echo "Demo release 1.0.1 in $www"
