#!/usr/bin/env bash
# Makes this machine ready to build, run and test the viewer. Safe to run again:
# every step checks whether its work is already done and is quick when it is.
#   - installs the Debian packages the build and the tests need (as root, apt-get);
#   - cross-builds libjpeg-turbo and libpng for MinGW-w64 from Debian's source
#     packages into a prefix cached under the build folder;
#   - prepares a project-local Wine prefix without the Mono/Gecko prompts.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_root=${OSTREL_BUILD_DIR:-$here/build}
deps=$build_root/deps
prefix=$deps/mingw-prefix

# Debian 12's releases of the two image libraries. If the archive has moved on to a
# newer Debian revision of the same upstream release, that one is taken instead.
jpeg_src=libjpeg-turbo jpeg_version=1:2.1.5-2 jpeg_upstream=2.1.5
png_src=libpng1.6 png_version=1.6.39-2+deb12u5 png_upstream=1.6.39

packages=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  libz-mingw-w64-dev nasm cmake make dpkg-dev
  wine wine64 xvfb xauth xdotool imagemagick x11-utils
  clang libclang-rt-14-dev googletest libpng-dev libjpeg62-turbo-dev python3
)

log() { printf '[setup] %s\n' "$*" >&2; }

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  # As root, apt-get itself (a fresh container has no sudo); otherwise through sudo.
  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      log "these packages are missing and installing them needs root: ${missing[*]}"; exit 1
    fi
    as_root=(sudo)
  fi
  log "installing ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# A private apt tree holding only deb-src lines, made from the machine's own Debian
# mirror settings, so that the machine's apt configuration and lists stay untouched.
apt_private() {
  local tool=$1 dir=$deps/apt; shift
  "$tool" -o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts="$dir/parts" \
          -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache" \
          -o Dir::State::Status=/var/lib/dpkg/status -o APT::Sandbox::User=root -qq "$@"
}

debian_mirror() {
  # The first configured URI that serves Debian's main archive (not its security suite).
  local uri
  uri=$(grep -hE '^\s*URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' | grep -v security | head -n1 || true)
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(grep -E '^\s*deb\s' /etc/apt/sources.list | grep -v security | awk '{print $2}' | head -n1 || true)
  fi
  [ -n "$uri" ] || { log "no Debian mirror is configured in /etc/apt"; exit 1; }
  echo "$uri"
}

prepare_private_apt() {
  local dir=$deps/apt
  [ -f "$dir/ready" ] && return 0
  mkdir -p "$dir/parts" "$dir/lists/partial" "$dir/cache/archives/partial"
  local mirror; mirror=$(debian_mirror)
  cat > "$dir/sources.list" <<SRC
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm main
SRC
  log "reading Debian's source lists into $dir"
  apt_private apt-get update
  touch "$dir/ready"
}

# Fetches and unpacks a source package at the pinned version, or failing that the
# newest revision of the same upstream release. Prints the unpacked folder.
fetch_source() {
  local name=$1 version=$2 upstream=$3 work=$deps/src
  mkdir -p "$work"
  local existing; existing=$(find "$work" -maxdepth 1 -type d -name "*-$upstream" | head -n1)
  if [ -n "$existing" ]; then echo "$existing"; return 0; fi
  prepare_private_apt
  local chosen=$version
  if ! apt_private apt-cache showsrc "$name" 2>/dev/null | grep -qx "Version: $version"; then
    chosen=$(apt_private apt-cache showsrc "$name" 2>/dev/null | sed -n 's/^Version: //p' |
             grep -F ":$upstream-" || apt_private apt-cache showsrc "$name" | sed -n 's/^Version: //p' | grep -E "^$upstream-")
    chosen=$(printf '%s\n' "$chosen" | sort -V | tail -n1)
    [ -n "$chosen" ] || { log "no source of $name $upstream is available"; exit 1; }
    log "$name $version is no longer in the archive; taking $chosen of the same release"
  fi
  log "fetching the source of $name $chosen"
  (cd "$work" && apt_private apt-get source "$name=$chosen" >/dev/null)
  existing=$(find "$work" -maxdepth 1 -type d -name "*-$upstream" | head -n1)
  [ -n "$existing" ] || { log "the source of $name $chosen could not be unpacked"; exit 1; }
  echo "$existing"
}

cross_cmake() {
  cmake -S "$1" -B "$2" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" "${@:3}" >/dev/null
  cmake --build "$2" -j"$(nproc)" >/dev/null
  cmake --install "$2" >/dev/null
}

build_libjpeg() {
  [ -f "$prefix/lib/libjpeg.a" ] && return 0
  local src; src=$(fetch_source "$jpeg_src" "$jpeg_version" "$jpeg_upstream")
  log "cross-building libjpeg-turbo $jpeg_upstream (static, release)"
  rm -rf "$deps/build-jpeg"
  cross_cmake "$src" "$deps/build-jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DREQUIRE_SIMD=ON
}

build_libpng() {
  [ -f "$prefix/lib/libpng.a" ] && return 0
  local src; src=$(fetch_source "$png_src" "$png_version" "$png_upstream")
  log "cross-building libpng $png_upstream (static, release)"
  rm -rf "$deps/build-png"
  cross_cmake "$src" "$deps/build-png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
  # libpng names its static archive after its version; the build looks for libpng.a.
  [ -f "$prefix/lib/libpng.a" ] || cp "$prefix/lib/libpng16.a" "$prefix/lib/libpng.a"
}

prepare_wine() {
  # shellcheck source=wine-env.sh
  . "$here/scripts/wine-env.sh"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    log "preparing the Wine prefix $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
  fi
  command_stream_off
}

# Wine's Direct3D runs a command-stream thread by default, and every LockRect and
# Unlock waits for it; on two busy cores both threads spin while they wait, so loads
# take several times as long and the running viewer uses more processor time (figures
# in the README). The setting is the prefix's own: the system's Wine and Windows are
# left as they are. A prefix made before this setting gets it too.
command_stream_off() {
  grep -q '^"csmt"=dword:00000000' "$WINEPREFIX/user.reg" 2>/dev/null && return 0
  log "switching Wine's Direct3D command stream off in $WINEPREFIX"
  wine reg add 'HKCU\Software\Wine\Direct3D' /v csmt /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
  grep -q '^"csmt"=dword:00000000' "$WINEPREFIX/user.reg" ||
    { log "could not set csmt in $WINEPREFIX/user.reg"; exit 1; }
}

install_packages
mkdir -p "$deps"
build_libjpeg
build_libpng
prepare_wine
log "ready"
