#!/usr/bin/env bash
# The viewer as a person meets it: the window with its controls, a lit red cube that
# spins, and closing it. Then the same start with Direct3D 8 unavailable.
set -u
exe=$1
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

echo "== start"
start_viewer "$exe"
check "the main window appears" wait_for 30 has_window "$MAIN_TITLE"
main=$(find_window "$MAIN_TITLE")
check "the render area gets a Direct3D surface" wait_for 30 has_render_window
sleep 1.5
shot "$main" "$work/main.png"
text=$(read_text "$work/main.png")
for label in File View Help "Open File" Load About "Light Follows" "Render as" "Rotate object"; do
  check "the window shows \"$label\"" grep -q "$label" <<<"$text"
done

origin=$(client_top "$work/main.png")
# Each box's square sits at the left of its control, 33 to 53 down the client area.
rotate=$(dark_pixels "$work/main.png" 341 $((origin + 34)) 16)
light=$(dark_pixels "$work/main.png" 5 $((origin + 34)) 16)
wire=$(dark_pixels "$work/main.png" 171 $((origin + 34)) 16)
check "only \"Rotate object constantly\" is checked ($rotate, $light, $wire dark pixels)" \
  test "$rotate" -gt $((light + 8)) -a "$rotate" -gt $((wire + 8))

render=$(render_window)
shot "$render" "$work/frame1.png"
sleep 0.5
shot "$render" "$work/frame2.png"
check "the cube is lit red in the middle" is_red "$work/frame1.png" 320 240
for corner in "5 5" "634 5" "5 474" "634 474"; do
  check "the corner ($corner) is black" is_black "$work/frame1.png" $corner
done
check "the cube spins: frames half a second apart differ" differ "$work/frame1.png" "$work/frame2.png" 1000

press "$main" alt+F4
check "closing ends the viewer within 10 s" wait_exit 10
check "with exit code 0" test "$viewer_status" = 0
check "no error log is written" test ! -e "$work/Ostrelerr.log"

echo "== start without d3d8.dll"
start_viewer "$exe" WINEDLLOVERRIDES="$WINEDLLOVERRIDES;d3d8="
check "the \"Ostrel Fatal Error\" box appears" wait_for 30 has_window "Ostrel Fatal Error"
press "$(find_window "Ostrel Fatal Error")" Return
check "then the \"Ostrel Initialization Exception\" box" wait_for 15 has_window "Ostrel Initialization Exception"
press "$(find_window "Ostrel Initialization Exception")" Return
check "dismissing them ends the viewer within 10 s" wait_exit 10
check "with exit code 0" test "$viewer_status" = 0
check "no frame was drawn: no Direct3D surface" test -z "$(render_window)"
expected=$(printf 'Ostrel Fatal Error\r\nFatal Error, could not create main Direct3D 8 object\r\n-------------------------------------------------\r\n')
check "\"Ostrelerr.log\" holds the record" test "$(cat "$work/Ostrelerr.log" 2>/dev/null)" = "$expected"

finish
