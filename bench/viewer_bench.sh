#!/usr/bin/env bash
# Figures of the running viewer under Wine: time from start to the first frame, the
# frame rate of the spinning cube, and the processor time it takes while its window is
# active, inactive and minimised. Run it through scripts/with-display.sh:
#   scripts/with-display.sh bash bench/viewer_bench.sh build/windows/Ostrel.exe [SHOW_WINDOW]
# SHOW_WINDOW, the program that minimises and restores the window, is by default the
# build's bench/show_window.exe beside the viewer.
set -u
exe=$(realpath "$1")
show_window=$(realpath "${2:-$(dirname "$exe")/bench/show_window.exe}")
. "$(dirname "${BASH_SOURCE[0]}")/../scripts/wine-env.sh"

work=$(mktemp -d)
. "$(dirname "${BASH_SOURCE[0]}")/viewer_process.sh"
trap 'stop_viewer; rm -rf "$work"' EXIT
start_viewer() { launch_viewer "$1"; }  # start_viewer WINEDEBUG-CHANNELS

cpu_ticks() {  # user + system clock ticks of the viewer's process
  awk '{print $14 + $15}' "/proc/$(viewer_pid)/stat"
}

cpu_use() {  # cpu_use SECONDS: per cent of one core over that time
  local hz before after
  hz=$(getconf CLK_TCK)
  before=$(cpu_ticks); sleep "$1"; after=$(cpu_ticks)
  echo "scale=1; 100 * ($after - $before) / $hz / $1" | bc
}

find_window() { xdotool search --name "^$1\$" 2>/dev/null | head -n1; }
has_window() { [ -n "$(find_window "$1")" ]; }
close_window() {  # Alt+F4, as a person closes it
  xdotool windowfocus --sync "$1" 2>/dev/null
  xdotool key alt+F4
}

# 1. Start to first frame: the time until the device's first Present, which Wine's
# Direct3D 8 trace reports as it happens.
present_seen() { grep -q -m1 'd3d8_device_Present' "$work/wine.out"; }
start=$(micros)
start_viewer trace+d3d8
if wait_until 60 present_seen; then
  echo "start to first frame: $(echo "scale=3; ($(micros) - $start) / 1000000" | bc) s (to the first Present, to within 10 ms)"
else
  echo "start to first frame: no frame within 60 s"
fi
stop_viewer

# 2. Frame rate and processor use while drawing. Wine reports the rate about every
# 1.5 s, once from the Direct3D swap chain and once from OpenGL; the swap chain's
# reports alone are taken, and the first, which covers the start, is left out.
start_viewer fps
wait_until 60 enough_rates 1 || { echo "the viewer drew no frames"; exit 1; }
active=$(cpu_use 6)
wait_until 30 enough_rates 5
rates=$(rate_lines | tail -n +2 | head -n 4)
mean=$(echo "$rates" | awk '{s += $1} END {if (NR) printf "%.1f", s / NR}')
echo "frame rate of the spinning cube: mean $mean frames/s over $(echo "$rates" | wc -l) reports ($(echo $rates))"
echo "processor use while active (drawing): $active % of one core over 6 s"

# 3. Another program's window comes to the front: the viewer becomes inactive and stops
# drawing.
(cd "$work" && exec wine notepad >/dev/null 2>&1) &
other=$!
if wait_until 20 has_window "Untitled - Notepad"; then
  sleep 1
  echo "processor use while inactive: $(cpu_use 5) % of one core over 5 s"
  close_window "$(find_window "Untitled - Notepad")"
else
  echo "processor use while inactive: not measured (no other window came up)"
fi
wait "$other" 2>/dev/null

# 4. Minimised, with the minimise box and by ShowWindow: nobody sees the frames, and the
# viewer stops drawing even when it keeps the activation. On an X server without a
# window manager xdotool cannot minimise a window, so show_window.exe asks the window
# itself, as its box or another program would; it says what state it left.
title="3D Model Viewer by Halvane and the Warren"
show() { wine "$show_window" "$1" "$title" 2>/dev/null | tr -d '\r'; }
for how in minimise-box minimise; do
  state=$(show "$how")
  sleep 1
  echo "processor use while minimised ($how, then $state): $(cpu_use 5) % of one core over 5 s"
  state=$(show restore)
  sleep 1
  echo "processor use once restored ($state): $(cpu_use 3) % of one core over 3 s"
done

main=$(find_window "$title")
[ -n "$main" ] && close_window "$main"
wait "$viewer" 2>/dev/null
viewer=
