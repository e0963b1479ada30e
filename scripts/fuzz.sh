#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UBSan) and runs each for
# the given number of seconds, keeping its corpus between runs, then reports the
# executions, the coverage and the findings of every target. Exits non-zero when a
# target found a crash, a leak, a hang or a sanitizer report.
#   scripts/fuzz.sh SECONDS [TARGET...]    targets: scene bmp dib ppm tga dds jpeg png any
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${OSTREL_BUILD_DIR:-$here/build}/fuzz
seconds=${1:-60}; shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scene bmp dib ppm tga dds jpeg png any)

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_FUZZ=ON \
  -DBUILD_TESTING=OFF >/dev/null || exit 1
cmake --build "$build" -j"$(nproc)" >/dev/null || { cmake --build "$build" 2>&1 | tail -20; exit 1; }
[ -d "$build/seeds/scene" ] || bash "$here/fuzz/make_seeds.sh" "$build/seeds" >/dev/null 2>&1 ||
  echo "some seeds could not be made; fuzzing from what there is" >&2

findings_total=0
printf '%-8s %12s %8s %8s %9s  %s\n' target executions cov features findings "corpus"
for target in "${targets[@]}"; do
  if [ "$target" = scene ]; then exe=$build/fuzz/scene_fuzzer; extra=(-dict="$here/fuzz/scene.dict")
  else exe=$build/fuzz/image_${target}_fuzzer; extra=(); fi
  corpus=$build/corpus/$target findings=$build/findings/$target
  mkdir -p "$corpus" "$findings"
  log=$build/logs/$target.log; mkdir -p "$(dirname "$log")"
  "$exe" "$corpus" "$build/seeds/$target" "${extra[@]}" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2560 -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -n1 | cut -d' ' -f2)
  found=$(find "$findings" -type f | wc -l)
  findings_total=$((findings_total + found))
  printf '%-8s %12s %8s %8s %9s  %s\n' "$target" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$found" "$(ls "$corpus" | wc -l) inputs"
  [ "$found" -eq 0 ] || { echo "  findings in $findings:"; ls "$findings" | sed 's/^/    /'; tail -n 30 "$log"; }
done
[ "$findings_total" -eq 0 ]
