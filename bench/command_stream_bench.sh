#!/usr/bin/env bash
# Times the same loads with Wine's Direct3D command-stream thread on and then off (the
# project's prefix keeps it off; see scripts/setup.sh): the large terrain with its
# buffers and texture, and the texture benchmark, several rounds each; then once the
# running viewer's frame rate and processor use (bench/viewer_bench.sh). Leaves the
# setting off. Run it through scripts/with-display.sh from the project's root:
#   scripts/with-display.sh bash bench/command_stream_bench.sh [ROUNDS]
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$here/scripts/wine-env.sh"
build=${OSTREL_BUILD_DIR:-$here/build}/windows
rounds=${1:-3}

set_command_stream() {
  wine reg add 'HKCU\Software\Wine\Direct3D' /v csmt /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
trap 'set_command_stream 0' EXIT

for setting in 1 0; do
  set_command_stream "$setting"
  [ "$setting" = 1 ] && echo "== command stream on" || echo "== command stream off"
  for round in $(seq 1 "$rounds"); do
    echo "-- round $round"
    (cd "$build" && wine bench/load_bench.exe "Z:$here/samples/large.3ds" Terrain 2>/dev/null)
    (cd "$build" && wine bench/texture_bench.exe 2>/dev/null)
  done
  [ -f "$build/Ostrel.exe" ] && bash "$here/bench/viewer_bench.sh" "$build/Ostrel.exe"
done
