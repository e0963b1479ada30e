#!/usr/bin/env bash
# The frame rate of the running viewer under Wine with every object of a scene loaded
# (Ostrel.exe FILE *): the thousand-object scene that scene_bench writes, its reference
# of the same vertices and faces in three objects, and a real scene file. Prints each
# file's rates, as Wine reports them, with their mean and median, and the thousand
# objects' median rate against the reference's. Run it through
# scripts/with-display.sh:
#   scripts/with-display.sh bash bench/scene_frame_bench.sh build/windows/Ostrel.exe \
#       build/windows/bench/scene_bench.exe [REAL.3ds]
set -u
exe=$(realpath "$1")
scene_bench=$(realpath "$2")
real=$(realpath "${3:-$(dirname "${BASH_SOURCE[0]}")/../../shared/real-3ds/test1.3ds}")
. "$(dirname "${BASH_SOURCE[0]}")/../scripts/wine-env.sh"

work=$(mktemp -d)
. "$(dirname "${BASH_SOURCE[0]}")/viewer_process.sh"
trap 'stop_viewer; rm -rf "$work"' EXIT

windows_path() { echo "Z:${1//\//\\}"; }  # Wine shows the Linux file system as drive Z:

# start_viewer SCENE-FILE: the viewer with all of its objects, Wine's rate reports on.
start_viewer() { launch_viewer fps "$(windows_path "$1")" '*'; }

# The first rate report covers the start and the load, and is left out.

# Two rounds through the files, so that whatever else the machine does meanwhile falls
# on each of them alike; five reports a run.
rounds=${OSTREL_BENCH_ROUNDS:-2} reports=5
frame_rates() {  # frame_rates SCENE-FILE: the run's reports, one a line, or nothing
  start_viewer "$1"
  if wait_until 60 enough_rates 1 && wait_until 60 enough_rates $((reports + 1)); then
    rate_lines | tail -n +2 | head -n "$reports"
  fi
  stop_viewer
}
summary() {  # summary RATES...: "mean M, median D" of the rates
  printf '%s\n' "$@" | sort -g | awk '{r[NR] = $1; s += $1}
    END {printf "mean %.1f, median %.1f", s / NR, NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2}'
}
median() { summary "$@" | sed 's/.*median //'; }

(cd "$work" && wine "$scene_bench" --write "$(windows_path "$work/scenes")" >/dev/null 2>&1)
[ -f "$work/scenes/thousand_objects.3ds" ] || { echo "scene_bench --write made no scenes"; exit 1; }

scenes=("$work/scenes/thousand_objects.3ds" "$work/scenes/same_as_one.3ds" "$real")
declare -A rates
for ((round = 0; round < rounds; ++round)); do
  for scene in "${scenes[@]}"; do
    frame_rates "$scene" >"$work/rates"
    rates[$scene]+=" $(echo $(cat "$work/rates"))"
  done
done
for scene in "${scenes[@]}"; do
  list=(${rates[$scene]})
  if [ "${#list[@]}" -gt 0 ]; then
    echo "$(basename "$scene"), every object: $(summary "${list[@]}") frames/s over ${#list[@]} reports (${list[*]})"
  else
    echo "$(basename "$scene"), every object: the viewer drew too few frames"
  fi
done
a=(${rates[${scenes[0]}]}); b=(${rates[${scenes[1]}]})
if [ "${#a[@]}" -gt 0 ] && [ "${#b[@]}" -gt 0 ]; then
  awk -v a="$(median "${a[@]}")" -v b="$(median "${b[@]}")" 'BEGIN {
    printf "thousand objects / same as one, medians: %.3f, %+.1f %% (target: within 10 %%)\n", a / b, (a / b - 1) * 100
  }'
fi
