#!/usr/bin/env bash
# Cross-builds the launcher for 64-bit Windows with mingw-w64.
# Usage: scripts/build-windows.sh [--deps-only | --preset NAME | OUT_DIR]
#   (none)        the portable folder in build/windows-portable (scripts/package.sh --windows)
#   OUT_DIR       the portable folder there
#   --preset NAME configure and build that preset (windows or windows-dev) only
#   --deps-only   the static libraries only
# The libraries the launcher needs are cross-built once from Debian's source packages into a
# cache outside the clone ($VANTREL_WINDOWS_DEPS, else ~/.cache/vantrel/windows-deps, linked as
# build/windows-deps), each again only when its source version or its recipe changes:
# OpenSSL, curl, libzip and qtbase (static), beside Debian's header-only nlohmann, spdlog, fmt
# and cpp-httplib. Every clone on the machine shares them.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
mode=portable
arg=""
case "${1:-}" in
  --deps-only) mode=deps ;;
  --preset) (($# >= 2)) || usage; mode=preset; arg="$2" ;;
  -h|--help) usage ;;
  -*) echo "build-windows.sh: unknown option $1" >&2; usage ;;
  *) arg="${1:-build/windows-portable}" ;;
esac

# The portable folder: package.sh builds it, this script's --deps-only first.
[[ "$mode" == portable ]] && exec scripts/package.sh --windows "$arg"

scripts/install-deps.sh

# A fresh clone, or a clean build folder, finds the libraries already built.
root="${VANTREL_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/vantrel/windows-deps}"
mkdir -p "$root" build
[[ -L build/windows-deps || ! -e build/windows-deps ]] || rm -rf build/windows-deps
ln -sfn "$root" build/windows-deps
prefix="$root/prefix"
toolchain="$PWD/cmake/mingw-w64.cmake"
jobs="$(nproc)"
mkdir -p "$root/src" "$root/build" "$prefix/stamps"

# A private APT configuration whose deb-src lines are the machine's own deb lines: the source
# packages come from where the binary ones do, and /etc/apt stays as it is.
apt_dir="$root/apt"
export APT_CONFIG="$apt_dir/apt.conf"
prepare_apt() {
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
  rm -f "$apt_dir/sources.list.d/"*
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -e "$f" ]] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  : >"$apt_dir/sources.list"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -e "$f" ]] || continue
    sed -n -E 's/^deb[[:space:]]/deb-src /p' "$f" >>"$apt_dir/sources.list"
  done
  cat >"$APT_CONFIG" <<EOF
Dir::Etc::SourceList "$apt_dir/sources.list";
Dir::Etc::SourceParts "$apt_dir/sources.list.d";
Dir::State::Lists "$apt_dir/lists";
Dir::Cache "$apt_dir/cache";
EOF
  apt-get update -qq
}

# fetch NAME [UPSTREAM]: the newest source version of NAME (with that upstream version, if
# given) that the mirror serves, unpacked with Debian's patches into src/NAME-VERSION; prints
# VERSION. A mirror may list a version whose files it no longer has: the next one is tried.
fetch() {
  local name="$1" upstream="${2:-}" version
  for version in $(apt-cache showsrc --only-source "$name" | sed -n 's/^Version: //p' | sort -rVu); do
    [[ -z "$upstream" || "$version" == "$upstream"* ]] || continue
    local dir="$root/src/$name-$version"
    if [[ ! -d "$dir" ]]; then
      local download
      download="$(mktemp -d "$root/src/download.XXXXXX")"
      if ! (cd "$download" && apt-get source -qq --download-only "$name=$version" >/dev/null 2>&1); then
        rm -rf "$download"
        continue
      fi
      dpkg-source -q -x "$download"/*.dsc "$dir.part" >/dev/null 2>&1
      mv "$dir.part" "$dir"
      rm -rf "$download"
    fi
    echo "$version"
    return
  done
  echo "build-windows.sh: no source package of $name${upstream:+ $upstream} could be fetched" >&2
  return 1
}

# stale NAME STAMP: whether NAME must be built again (its stamp differs from STAMP).
stale() { [[ "$(cat "$prefix/stamps/$1" 2>/dev/null)" != "$2" ]]; }
built() { echo "$2" >"$prefix/stamps/$1"; }

cross_cmake() {
  local name="$1" source="$2"
  shift 2
  rm -rf "$root/build/$name"
  cmake -G Ninja -S "$source" -B "$root/build/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DVANTREL_WINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@" >"$root/build/$name.log" 2>&1
  cmake --build "$root/build/$name" -j "$jobs" >>"$root/build/$name.log"
  cmake --install "$root/build/$name" >>"$root/build/$name.log"
}

build_openssl() {
  rm -rf "$root/build/openssl"
  cp -a "$1" "$root/build/openssl"
  (
    cd "$root/build/openssl"
    ./Configure mingw64 no-shared no-tests no-module no-engine no-dso \
      --prefix="$prefix" --libdir=lib --cross-compile-prefix=x86_64-w64-mingw32- \
      CC=gcc-posix CXX=g++-posix
    make -j "$jobs" build_libs
    make install_dev
  ) >"$root/build/openssl.log" 2>&1
}

build_curl() {
  # No CA file or folder baked in: a request is given its bundle, or uses Windows' store.
  cross_cmake curl "$1" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DCURL_USE_OPENSSL=ON -DOPENSSL_ROOT_DIR="$prefix" -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
    -DHTTP_ONLY=ON -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF \
    -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_UNICODE=ON
}

build_libzip() {
  cross_cmake libzip "$1" -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_DOC=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF
  # Static only: what it links and its static spelling belong to every user.
  sed -i -e 's/^Libs: \(.*\)/Libs: \1 -lz -ladvapi32/' -e 's/^Cflags: \(.*\)/Cflags: \1 -DZIP_STATIC/' \
    "$prefix/lib/pkgconfig/libzip.pc"
}

build_qtbase() {
  # Host tools (moc, rcc, uic) from Debian's Qt of the same version. No Schannel (OpenSSL is
  # curl's), no tablet events (Debian's tarball drops the wintab headers).
  cross_cmake qtbase "$1" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF \
    -DFEATURE_xml=OFF -DFEATURE_schannel=OFF -DFEATURE_openssl=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_zstd=OFF -DFEATURE_brotli=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_testlib_selfcover=OFF
}

# Debian's header-only libraries, with the CMake and pkg-config files the project looks for.
# cpp-httplib from its source package ($1): Debian's header leaves the code to its shared library.
install_headers() {
  rm -rf "$prefix/include/nlohmann" "$prefix/include/spdlog" "$prefix/include/fmt"
  cp -a /usr/include/nlohmann /usr/include/spdlog /usr/include/fmt "$1/httplib.h" "$prefix/include/"
  mkdir -p "$prefix/lib/cmake/nlohmann_json" "$prefix/lib/cmake/spdlog"
  cp /usr/share/cmake/nlohmann_json/* "$prefix/lib/cmake/nlohmann_json/"
  cat >"$prefix/lib/cmake/spdlog/spdlogConfig.cmake" <<'EOF'
# spdlog and fmt header-only, from Debian's headers.
add_library(spdlog::spdlog INTERFACE IMPORTED)
set_target_properties(spdlog::spdlog PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/../../../include"
  INTERFACE_COMPILE_DEFINITIONS "SPDLOG_HEADER_ONLY;SPDLOG_FMT_EXTERNAL;FMT_HEADER_ONLY")
set(spdlog_FOUND TRUE)
EOF
  cat >"$prefix/lib/pkgconfig/cpp-httplib.pc" <<EOF
prefix=$prefix
Name: cpp-httplib
Description: Debian's cpp-httplib header
Version: $2
Cflags: -I\${prefix}/include
Libs: -lws2_32 -lcrypt32
EOF
}

# stamp NAME VERSION [DEPENDENCY_STAMPS...]: what a build of NAME is made of.
stamp() {
  local name="$1" version="$2"
  shift 2
  printf '%s %s %s %s\n' "$name" "$version" \
    "$(declare -f "build_$name" | sha256sum | cut -c1-16)" "$(sha256sum <"$toolchain" | cut -c1-16)"
  printf '%s\n' "$@"
}

build_deps() {
  if ! prepare_apt; then
    if [[ -f "$prefix/stamps/qtbase" ]]; then
      echo "build-windows.sh: no source index reachable, keeping the built libraries" >&2
      return
    fi
    return 1
  fi
  local name package version stamp_text
  declare -A stamps
  for name in openssl libzip curl qtbase; do
    case "$name" in
      qtbase)
        # The same Qt version as the host tools.
        package=qt6-base
        version="$(fetch qt6-base "$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/+.*//')")"
        ;;
      *) package="$name"; version="$(fetch "$name")" ;;
    esac
    case "$name" in
      curl) stamp_text="$(stamp curl "$version" "${stamps[openssl]}")" ;;
      *) stamp_text="$(stamp "$name" "$version")" ;;
    esac
    stamps[$name]="$stamp_text"
    if stale "$name" "$stamp_text"; then
      echo "Building $name $version for Windows"
      local start=$SECONDS
      "build_$name" "$root/src/$package-$version"
      built "$name" "$stamp_text"
      echo "  $name: $((SECONDS - start)) s"
    fi
  done
  # Every build starts from an empty folder: once installed, its objects are only disk.
  rm -rf "$root/build/openssl" "$root/build/libzip" "$root/build/curl" "$root/build/qtbase"
  local httplib_upstream
  httplib_upstream="$(dpkg-query -W -f='${Version}' libcpp-httplib-dev | sed 's/[-+].*//')"
  # Stamped like the libraries: a clone building beside another must not find them half copied.
  local headers_stamp
  headers_stamp="$(dpkg-query -W -f='${Package} ${Version}\n' nlohmann-json3-dev libspdlog-dev \
    libfmt-dev libcpp-httplib-dev; declare -f install_headers | sha256sum)"
  if stale headers "$headers_stamp"; then
    version="$(fetch cpp-httplib "$httplib_upstream")"
    install_headers "$root/src/cpp-httplib-$version" "$httplib_upstream"
    built headers "$headers_stamp"
  fi
}

# One build of the libraries at a time: a clone building beside another waits for it, then
# finds them built.
exec 9>"$root/lock"
flock 9
build_deps
flock -u 9
case "$mode" in
  deps) ;;
  preset)
    cmake --preset "$arg" >/dev/null
    cmake --build --preset "$arg"
    ;;
esac
