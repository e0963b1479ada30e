#!/usr/bin/env bash
# Sets everything up, builds the viewer and runs it under Wine. With no display, it
# runs on a virtual one.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export OSTREL_BUILD_DIR=${OSTREL_BUILD_DIR:-$here/build}
build=$OSTREL_BUILD_DIR

bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$build/windows" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$here/scripts/wine-run.sh" \
  -DOSTREL_DEPS_PREFIX="$build/deps/mingw-prefix" >/dev/null
# The window probe tells the screenshot where the render area lies in the window.
cmake --build "$build/windows" -j"$(nproc)" --target Ostrel window_probe

if [ -n "${DISPLAY:-}" ]; then
  # A desktop: the viewer opens in a window and runs until it is closed.
  "$here/scripts/with-display.sh" "$here/scripts/wine-run.sh" "$build/windows/Ostrel.exe"
else
  # No display: run it on a virtual one for a few seconds and keep a picture of it.
  OSTREL_WINDOW_PROBE="$build/windows/tests/window_probe.exe" \
    "$here/scripts/with-display.sh" bash "$here/scripts/screenshot-viewer.sh" \
    "$build/windows/Ostrel.exe" "$build/viewer-screenshot.png"
fi
