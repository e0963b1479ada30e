#!/usr/bin/env bash
# Runs the viewer on the current display for a few seconds, saves a picture of its
# window after the first frames, prints the picture's path and closes the viewer.
set -u
exe=$1 out=$2
. "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/lib.sh"

# Where the main window's client area begins in a picture of the window, below the
# menu bar: the top edge of "Open File..." (at y = 5 in the client area), looked for
# in a column clear of the menu's words.
client_top() {
  local y r g b
  for y in $(seq 0 60); do
    read -r r g b < <(pixel "$1" 28 "$y")
    if [ "$r" -lt 235 ]; then echo $((y - 5)); return; fi
  done
  echo 19
}

# The main window as a person on Windows sees it: its picture with the render area's
# own picture laid in place (the render window sits at (2, 60) in the client area).
compose_window() {  # compose_window MAIN RENDER OUT
  convert "$1" "$2" -geometry "+2+$(( $(client_top "$1") + 60 ))" -composite "$3"
}

start_viewer "$exe"
wait_for 30 has_window "$MAIN_TITLE" || { echo "the viewer's window did not appear" >&2; exit 1; }
wait_for 30 has_render_window || echo "the render area got no Direct3D surface" >&2
sleep 2
main=$(find_window "$MAIN_TITLE")
shot "$main" "$work/main.png"
render=$(render_window)
if [ -n "$render" ]; then
  shot "$render" "$work/render.png"
  compose_window "$work/main.png" "$work/render.png" "$out"
else
  cp "$work/main.png" "$out"
fi
echo "screenshot of the viewer: $out"
sleep 2
press "$MAIN_TITLE" alt+F4
wait_exit 10 || stop_viewer
