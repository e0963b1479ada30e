#!/usr/bin/env bash
# Makes this machine ready to build, run and test the viewer. Safe to run again:
# every step checks whether its work is already done and is quick when it is.
#   - installs the Debian packages the build and the tests need (as root, apt-get);
#   - cross-builds libjpeg-turbo and libpng for MinGW-w64 from Debian's source
#     packages into a prefix cached under the build folder;
#   - with Debian 12's Wine 8.0, builds that Wine's X11 display driver from Debian's
#     source package with a fix (scripts/patches/) into a private Wine tree under the
#     build folder, which the project's scripts then run instead of the system's Wine;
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

# Debian 12's Wine, whose X11 display driver loses the picture of child windows.
wine_src=wine wine_version=8.0~repack-4 wine_upstream=8.0~repack
wine_sys=/usr/lib/x86_64-linux-gnu/wine
wine_tree=$build_root/wine

packages=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  libz-mingw-w64-dev nasm cmake make dpkg-dev
  wine wine64 xvfb xauth xdotool imagemagick x11-utils
  clang libclang-rt-14-dev googletest libpng-dev libjpeg62-turbo-dev python3
)

# Only needed to rebuild Wine's display driver (build_wine_driver).
wine_build_packages=(
  gcc patch autoconf autotools-dev flex bison khronos-api libxml-libxml-perl libvulkan-dev
  libx11-dev libxext-dev libxrender-dev libxrandr-dev libxi-dev libxcursor-dev
  libxinerama-dev libxxf86vm-dev libxcomposite-dev libxfixes-dev libgl-dev
)

log() { printf '[setup] %s\n' "$*" >&2; }

install_packages() {  # install_packages PACKAGE...
  local missing=()
  for p in "$@"; do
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

# Debian 12's Wine 8.0 shows no picture in child windows (see the patch's comment).
# Builds its winex11.so from Debian's source package with Debian's patches and the
# project's fix, and makes a private Wine tree in build/wine: a copy of the loader and
# of the Unix libraries with the new driver, links to the rest of the system's Wine.
# scripts/wine-env.sh puts its bin folder first in PATH. Any other Wine is used as it is.
build_wine_driver() {
  local patch_file=$here/scripts/patches/wine-8.0-winex11-child-drawable.patch
  local installed
  installed=$(dpkg-query -W -f='${Version}\n' wine64 libwine 2>/dev/null | sort -u || true)
  if [ "$installed" != "$wine_version" ] || [ ! -x /usr/lib/wine/wine64 ] ||
     [ ! -f "$wine_sys/x86_64-unix/winex11.so" ]; then
    rm -rf "$wine_tree"
    log "the installed Wine is not Debian 12's $wine_version; it is used as it is"
    return 0
  fi
  local stamp; stamp="$wine_version $(sha256sum < "$patch_file" | cut -c1-16)"
  [ "$(cat "$wine_tree/ready" 2>/dev/null)" = "$stamp" ] && return 0

  install_packages "${wine_build_packages[@]}"
  rm -rf "$deps/src/wine-$wine_upstream" "$wine_tree" "$wine_tree.new"
  local src; src=$(fetch_source "$wine_src" "$wine_version" "$wine_upstream")
  log "building Wine $wine_version's X11 display driver with the fix of $(basename "$patch_file")"
  (
    cd "$src"
    patch -p1 --quiet < "$patch_file"
    # The generated files that debian/rules makes and the driver includes.
    ./debian/scripts/generate server/trace.generated make_requests
    ./debian/scripts/generate server/request.generated make_requests
    ./tools/make_requests >/dev/null
    (cd dlls/opengl32 && ./make_opengl)
    (cd dlls/winevulkan && ./make_vulkan -x /usr/share/vulkan/registry/vk.xml)
    ln -sf /usr/share/misc/config.sub /usr/share/misc/config.guess tools/
    autoreconf -f 2>/dev/null
    # Only include/config.h is wanted: the driver is compiled below, not by Wine's
    # makefiles, which would need every other generated file of the tree.
    ./configure --no-create --enable-win64 --without-mingw --disable-tests \
      --without-alsa --without-capi --without-cups --without-dbus --without-fontconfig \
      --without-freetype --without-gettext --without-gphoto --without-gnutls \
      --without-gssapi --without-gstreamer --without-krb5 --without-netapi \
      --without-opencl --without-osmesa --without-oss --without-pcap --without-pulse \
      --without-sane --without-sdl --without-udev --without-unwind --without-usb \
      --without-v4l2 CFLAGS=-O2 >configure.out 2>&1 ||
      { tail -n 20 configure.out >&2; exit 1; }
    ./config.status include/config.h >/dev/null
  )
  # Headers that Wine's build makes with its IDL compiler, from Debian's libwine-dev
  # of the same version; the source tree's own headers come first.
  local idl=$deps/src/libwine-dev
  if [ ! -d "$idl/usr/include/wine/wine/windows" ]; then
    (cd "$deps/src" && { apt-get download -qq "libwine-dev=$wine_version" 2>/dev/null ||
      { apt-get update -qq && apt-get download -qq "libwine-dev=$wine_version" 2>/dev/null; }; })
    dpkg-deb -x "$deps/src/libwine-dev_${wine_version}_amd64.deb" "$idl"
  fi
  local cflags libs
  conf_var() { sed -n "s/^$1 = //p" "$src/config.status" | head -n1; }
  cflags="-D__WINESRC__ -DWINE_UNIX_LIB $(conf_var EXTRACFLAGS) $(conf_var X_CFLAGS) -fPIC -fasynchronous-unwind-tables -O2"
  libs="$(conf_var X_LIBS) $(conf_var X_EXTRA_LIBS) $(conf_var PTHREAD_LIBS) -lm"
  local objs=$deps/build-winex11; rm -rf "$objs"; mkdir -p "$objs"
  (cd "$src/dlls/winex11.drv" && grep -l '^#pragma makedep unix' ./*.c) | sed 's|^\./||' |
    xargs -P "$(nproc)" -I{} sh -c 'gcc -c -o "$1/${2%.c}.o" "$3/$2" -I"$3" -I"$4/include" \
      -idirafter "$5" $6' _ "$objs" {} "$src/dlls/winex11.drv" "$src" \
      "$idl/usr/include/wine/wine/windows" "$cflags"
  local new=$wine_tree.new lib=$wine_tree.new/lib/x86_64-linux-gnu/wine
  mkdir -p "$new/bin" "$new/lib/wine" "$lib" "$new/share"
  cp -a "$wine_sys/x86_64-unix" "$lib/"
  # shellcheck disable=SC2086
  gcc -o "$lib/x86_64-unix/winex11.so" -shared -Wl,-Bsymbolic -Wl,-soname,winex11.so -Wl,-z,defs \
    "$objs"/*.o "$wine_sys/x86_64-unix/ntdll.so" "$wine_sys/x86_64-unix/win32u.so" $libs
  for d in "$wine_sys"/*-windows; do ln -s "$d" "$lib/"; done
  # Wine finds its Unix libraries and its data next to the loader's real path.
  cp /usr/lib/wine/wine64 "$new/lib/wine/wine64"
  ln -s /usr/lib/wine/wineserver "$new/lib/wine/wineserver"
  ln -s /usr/share/wine "$new/share/wine"
  ln -s /usr/lib/wine/wineserver "$new/bin/wineserver"
  printf '#!/bin/sh\nexec "$(dirname "$0")/../lib/wine/wine64" "$@"\n' > "$new/bin/wine"
  printf '#!/bin/sh\nexec "$(dirname "$0")/../lib/wine/wine64" wineboot.exe "$@"\n' > "$new/bin/wineboot"
  chmod +x "$new/bin/wine" "$new/bin/wineboot"
  echo "$stamp" > "$new/ready"
  mv "$new" "$wine_tree"
  rm -rf "$src" "$objs" "$idl"
  log "Wine's display driver with the fix is in $wine_tree"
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

install_packages "${packages[@]}"
mkdir -p "$deps"
build_libjpeg
build_libpng
build_wine_driver
prepare_wine
log "ready"
