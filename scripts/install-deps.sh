#!/usr/bin/env bash
# Installs every build, test, check and demo dependency from Debian 12 packages.
# Non-interactive and idempotent: packages already present are left as they are.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  ccache  # the build compiles through it when present (cmake/Ccache.cmake)
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libcurl4-openssl-dev libssl-dev openssl libzip-dev
  nlohmann-json3-dev libspdlog-dev libfmt-dev libcpp-httplib-dev
  nginx-light curl zip unzip libarchive-tools p7zip-full  # bsdtar, 7z: benchmark references
  xvfb xauth imagemagick librsvg2-bin
  libxcb1-dev  # the start-up benchmark watches the X server
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev  # the Windows build (scripts/build-windows.sh)
  dpkg-dev  # unpacks the Debian source packages it cross-builds
  wine wine64  # the Windows tests (scripts/test-windows.sh)
  clang-format-14 clang-tidy-14 shellcheck  # scripts/check.sh, scripts/tidy.sh
  clang-14 libclang-rt-14-dev  # scripts/fuzz.sh: libFuzzer
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
