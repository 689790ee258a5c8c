#!/usr/bin/env bash
# Builds the packaged launcher and lays out a portable folder:
#   OUT_DIR/VantrelLauncher   the executable (theme document and assets inside, as resources)
#   OUT_DIR/cacert.pem        the CA bundle its HTTPS requests trust (name: VANTREL_CA_BUNDLE_NAME)
# Usage: scripts/package.sh [--windows] [--server URL] [--ca-bundle FILE]
#                           [--launcher-public-key BASE64] [--launcher-version VERSION] OUT_DIR
#   --windows         VantrelLauncher.exe for Windows instead, cross-built with mingw-w64 and
#                     static (scripts/build-windows.sh builds the libraries it needs first)
#   --server URL      base address of the update server (https, no trailing slash); default:
#                     the build setting VANTREL_UPDATE_SERVER
#   --ca-bundle FILE  PEM file shipped as the CA bundle; default: the system's bundle
#   --launcher-public-key BASE64  the Ed25519 key (raw 32 bytes, standard base64) a new
#                     launcher must be signed with (VANTREL_LAUNCHER_PUBLIC_KEY); default: none,
#                     so the launcher never replaces itself
#   --launcher-version VERSION  the launcher's own version (VANTREL_LAUNCHER_VERSION); default
#                     0.0.9
# Says what it builds; the build's output goes to BUILD_DIR/build.log, whose end a failure
# prints. CMAKE_BUILD_PARALLEL_LEVEL, when set, is the number of build jobs (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

preset=packaged
server=""
ca_bundle="/etc/ssl/certs/ca-certificates.crt"
public_key=""
launcher_version=""
out_dir=""
while (($#)); do
  case "$1" in
    --windows) preset=windows; shift ;;
    --server) (($# >= 2)) || usage; server="$2"; shift 2 ;;
    --ca-bundle) (($# >= 2)) || usage; ca_bundle="$2"; shift 2 ;;
    --launcher-public-key) (($# >= 2)) || usage; public_key="$2"; shift 2 ;;
    --launcher-version) (($# >= 2)) || usage; launcher_version="$2"; shift 2 ;;
    -h|--help) usage ;;
    -*) echo "package.sh: unknown option $1" >&2; usage ;;
    *) [[ -z "$out_dir" ]] || usage; out_dir="$1"; shift ;;
  esac
done
[[ -n "$out_dir" ]] || usage
[[ -f "$ca_bundle" ]] || { echo "package.sh: no CA bundle at $ca_bundle" >&2; exit 1; }

# One binary folder per set of settings, so builds for different servers, keys or versions do
# not undo each other.
settings=()
if [[ -n "$server" ]]; then
  [[ "$server" == https://* && "$server" != */ ]] ||
    { echo "package.sh: the server must be an https address without a trailing slash" >&2; exit 1; }
  settings+=("-DVANTREL_UPDATE_SERVER=$server")
fi
if [[ -n "$public_key" ]]; then
  [[ "$(printf '%s' "$public_key" | base64 -d 2>/dev/null | wc -c)" == 32 ]] ||
    { echo "package.sh: the launcher public key must be 32 bytes in base64" >&2; exit 1; }
  settings+=("-DVANTREL_LAUNCHER_PUBLIC_KEY=$public_key")
fi
if [[ -n "$launcher_version" ]]; then
  [[ "$launcher_version" =~ ^[0-9]+(\.[0-9]+)*$ ]] ||
    { echo "package.sh: the launcher version must be dotted numbers (0.1.0)" >&2; exit 1; }
  settings+=("-DVANTREL_LAUNCHER_VERSION=$launcher_version")
fi
exe=VantrelLauncher
if [[ "$preset" == windows ]]; then
  scripts/build-windows.sh --deps-only
  exe=VantrelLauncher.exe
fi
build_dir="build/$preset"
if ((${#settings[@]})); then
  # A server alone keeps the folder name it always had.
  build_dir="build/$preset-$(printf '%s' "$server" "${public_key:+|$public_key}" \
    "${launcher_version:+|$launcher_version}" | sha256sum | cut -c1-12)"
fi
configure=(--preset "$preset" -B "$build_dir" "${settings[@]}")

# shellcheck disable=SC2016 # the inner shell expands it
scripts/step.sh "Building $exe (Release, $build_dir)" "$build_dir/build.log" \
  bash -c 'cmake "${@:2}" && cmake --build "$1" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"' \
  -- "$build_dir" "${configure[@]}"

ca_name="$(sed -n 's/^VANTREL_CA_BUNDLE_NAME:STRING=//p' "$build_dir/CMakeCache.txt")"
mkdir -p "$out_dir"
install -m 755 "$build_dir/src/launcher/$exe" "$out_dir/$exe"
install -m 644 "$ca_bundle" "$out_dir/${ca_name:-cacert.pem}"
echo "Packaged launcher: $out_dir"
