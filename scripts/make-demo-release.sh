#!/usr/bin/env bash
# Lays out a small demo release of the game as the update server serves it:
#   WWW_DIR/maj/version.json     the version record (1.0.1, a patch from 1.0.0, a rollback to 1.0.0)
#   WWW_DIR/maj/manifest.json    the digest of every file of 1.0.1
#   WWW_DIR/jeu/*.zip            the base archive 1.0.1, the patch 1.0.0 -> 1.0.1, the full 1.0.0
# "Game.exe" is a small shell script that runs here in place of the Windows game.
# Usage: scripts/make-demo-release.sh SERVER_URL WWW_DIR
set -euo pipefail

(($# == 2)) || { sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
server="$1"
www="$2"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Fixed dates, so that the same release gives the same archives and digests.
stamp() { find "$1" -exec touch -h -d '2026-01-01 12:00:00 UTC' {} +; }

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
  # An archived save folder: the launcher never copies it over the player's saves.
  printf 'sauvegarde livrée avec le jeu : ne doit jamais remplacer celle du joueur\n' \
    > "$dir/Saves/partie_exemple.sav"
  stamp "$dir"
}

# archive DIR ZIP [FILES...]: the files (default: everything) of DIR, modes kept.
archive() {
  local dir="$1" zip_file="$2"
  shift 2
  rm -f "$zip_file"
  (cd "$dir" && if (($#)); then zip -q -X "$zip_file" "$@"; else zip -q -X -r "$zip_file" .; fi)
}

sha256() { sha256sum "$1" | cut -d' ' -f1; }

# Large enough (and incompressible) for the progress bar to show; the server paces archives.
head -c $((24 * 1024 * 1024)) /dev/urandom > "$work/textures.pak"
release 1.0.0 "$work/1.0.0"
release 1.0.1 "$work/1.0.1"

mkdir -p "$www/maj" "$www/jeu"
archive "$work/1.0.1" "$(realpath "$www/jeu")/kalimor_1.0.1_complet.zip"
archive "$work/1.0.0" "$(realpath "$www/jeu")/kalimor_1.0.0_complet.zip"
archive "$work/1.0.1" "$(realpath "$www/jeu")/kalimor_1.0.0_vers_1.0.1.zip" \
  Game.exe data/config.ini data/monde.txt data/lanternes.txt Saves/partie_exemple.sav

# The manifest lists the game's own files, never the saves.
(
  cd "$work/1.0.1"
  first=1
  printf '{\n'
  while IFS= read -r file; do
    ((first)) || printf ',\n'
    first=0
    printf '    "%s": "%s"' "$file" "$(sha256 "$file")"
  done < <(find . -type f ! -path './Saves/*' | sed 's|^\./||' | LC_ALL=C sort)
  printf '\n}\n'
) > "$www/maj/manifest.json"

cat > "$www/maj/version.json" <<EOF
{
    "launcher_version": "0.0.9",
    "url_launcher": "",
    "version": "1.0.1",
    "url_jeu_de_base": "$server/jeu/kalimor_1.0.1_complet.zip",
    "url_telechargement": "$server/jeu/kalimor_1.0.0_vers_1.0.1.zip",
    "hash_sha256": "$(sha256 "$www/jeu/kalimor_1.0.0_vers_1.0.1.zip")",
    "version_rollback": "1.0.0",
    "url_rollback": "$server/jeu/kalimor_1.0.0_complet.zip",
    "changelog": "- Les lanternes des marais éclairent enfin la nuit.\n- La carte du monde couvre les terres du nord.\n- Les sauvegardes restent intactes à chaque mise à jour."
}
EOF
echo "Demo release 1.0.1 in $www"
