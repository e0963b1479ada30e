#!/usr/bin/env bash
# Sets everything up, then builds and runs every test: the portable modules natively
# under AddressSanitizer and UBSan, then the Windows program and its tests under Wine.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export OSTREL_BUILD_DIR=${OSTREL_BUILD_DIR:-$here/build}
build=$OSTREL_BUILD_DIR
jobs=$(nproc)

bash "$here/scripts/setup.sh"

echo "== native build of the portable code, under AddressSanitizer and UBSan"
cmake -S "$here" -B "$build/native" -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=ON >/dev/null
cmake --build "$build/native" -j"$jobs"
native_status=0
(cd "$build/native" && ctest --output-on-failure -j"$jobs") || native_status=$?

echo "== fuzz targets, a few seconds each (scripts/fuzz.sh runs longer campaigns)"
fuzz_status=0
bash "$here/scripts/fuzz.sh" 5 || fuzz_status=$?

echo "== Windows build, tests under Wine"
cmake -S "$here" -B "$build/windows" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$here/scripts/wine-run.sh" \
  -DOSTREL_DEPS_PREFIX="$build/deps/mingw-prefix" >/dev/null
cmake --build "$build/windows" -j"$jobs"
windows_status=0
(cd "$build/windows" && "$here/scripts/with-display.sh" ctest --output-on-failure) || windows_status=$?

[ "$native_status" -eq 0 ] || echo "the native tests failed" >&2
[ "$fuzz_status" -eq 0 ] || echo "the fuzz targets found something" >&2
[ "$windows_status" -eq 0 ] && [ "$native_status" -eq 0 ] && [ "$fuzz_status" -eq 0 ]
