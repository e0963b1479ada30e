#!/usr/bin/env bash
# Figures of the running viewer under Wine: time from start to the first frame, the
# frame rate of the spinning cube, and the processor time it takes while its window is
# inactive. Run it through scripts/with-display.sh: bench/viewer_bench.sh build/windows/Ostrel.exe
set -u
exe=$(realpath "$1")
. "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/lib.sh"

first_frame_drawn() {
  local render; render=$(render_window)
  [ -n "$render" ] && shot "$render" "$work/first.png" && is_red "$work/first.png" 320 240
}

cpu_ticks() {  # user + system clock ticks of the viewer's process
  # By its full path: other builds' viewers may be running beside this one.
  local pid; pid=$(pgrep -xf "$exe" | head -n1)
  awk '{print $14 + $15}' "/proc/$pid/stat"
}

start=$(date +%s.%N)
start_viewer "$exe" WINEDEBUG=fps
wait_for 60 first_frame_drawn
echo "start to first frame: $(echo "$(date +%s.%N) - $start" | bc) s (red cube seen in the render area)"

sleep 5
fps=$(grep -ao 'approx [0-9.]*fps' "$work/wine.out" | tail -n 3 | tr '\n' ' ')
echo "frame rate of the spinning cube: $fps"

hz=$(getconf CLK_TCK)
before=$(cpu_ticks); sleep 5; after=$(cpu_ticks)
echo "processor use while active (drawing): $(echo "scale=1; 100 * ($after - $before) / $hz / 5" | bc) % of one core over 5 s"

# Another program's window comes to the front: the viewer becomes inactive and stops
# drawing.
(cd "$work" && exec wine notepad >/dev/null 2>&1) &
other=$!
wait_for 20 has_window "Untitled - Notepad"
sleep 1
before=$(cpu_ticks); sleep 5; after=$(cpu_ticks)
echo "processor use while inactive: $(echo "scale=1; 100 * ($after - $before) / $hz / 5" | bc) % of one core over 5 s"
main=$(find_window "$MAIN_TITLE")
press "$(find_window "Untitled - Notepad")" alt+F4
wait "$other" 2>/dev/null
press "$main" alt+F4
wait_exit 10
