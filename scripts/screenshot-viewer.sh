#!/usr/bin/env bash
# Runs the viewer on the current display for a few seconds, saves a picture of its
# window after the first frames, prints the picture's path and closes the viewer.
set -u
exe=$1 out=$2
. "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/lib.sh"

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
press "$main" alt+F4
wait_exit 10 || stop_viewer
