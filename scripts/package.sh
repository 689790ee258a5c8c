#!/usr/bin/env bash
# Builds the packaged launcher and lays out a portable folder:
#   OUT_DIR/VantrelLauncher   the executable (theme document and assets inside, as resources)
#   OUT_DIR/cacert.pem        the CA bundle its HTTPS requests trust (name: VANTREL_CA_BUNDLE_NAME)
# Usage: scripts/package.sh [--server URL] [--ca-bundle FILE] OUT_DIR
#   --server URL      base address of the update server (https, no trailing slash); default:
#                     the build setting VANTREL_UPDATE_SERVER
#   --ca-bundle FILE  PEM file shipped as the CA bundle; default: the system's bundle
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

server=""
ca_bundle="/etc/ssl/certs/ca-certificates.crt"
out_dir=""
while (($#)); do
  case "$1" in
    --server) (($# >= 2)) || usage; server="$2"; shift 2 ;;
    --ca-bundle) (($# >= 2)) || usage; ca_bundle="$2"; shift 2 ;;
    -h|--help) usage ;;
    -*) echo "package.sh: unknown option $1" >&2; usage ;;
    *) [[ -z "$out_dir" ]] || usage; out_dir="$1"; shift ;;
  esac
done
[[ -n "$out_dir" ]] || usage
[[ -f "$ca_bundle" ]] || { echo "package.sh: no CA bundle at $ca_bundle" >&2; exit 1; }

# One binary folder per server address, so builds for different servers do not undo each other.
configure=(--preset packaged)
if [[ -n "$server" ]]; then
  [[ "$server" == https://* && "$server" != */ ]] ||
    { echo "package.sh: the server must be an https address without a trailing slash" >&2; exit 1; }
  build_dir="build/packaged-$(printf '%s' "$server" | sha256sum | cut -c1-12)"
  configure+=(-B "$build_dir" "-DVANTREL_UPDATE_SERVER=$server")
else
  build_dir="build/packaged"
  configure+=(-B "$build_dir")
fi

cmake "${configure[@]}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"

ca_name="$(sed -n 's/^VANTREL_CA_BUNDLE_NAME:STRING=//p' "$build_dir/CMakeCache.txt")"
mkdir -p "$out_dir"
install -m 755 "$build_dir/src/launcher/VantrelLauncher" "$out_dir/VantrelLauncher"
install -m 644 "$ca_bundle" "$out_dir/${ca_name:-cacert.pem}"
echo "Packaged launcher: $out_dir"
