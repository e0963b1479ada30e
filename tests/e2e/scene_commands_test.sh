#!/usr/bin/env bash
# Opening scenes and loading objects, the keys and the options, as a person does it:
# clicks and keys with xdotool, judged from screenshots.
set -u
exe=$1 samples=$2
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

start_viewer "$exe"
check "the viewer starts" wait_for 30 has_render_window
main=$(find_window "$MAIN_TITLE")
sleep 1
shot "$main" "$work/main.png"
top=$(client_top "$work/main.png")
render=$(render_window)

frame() { sleep "${2:-0.4}"; shot "$render" "$work/$1.png"; }

# open_scene FILE: "Open File...", type the file's full path, Return.
open_scene() {
  click "$main" 74 $((top + 16))
  wait_for 20 has_window "Open 3DS Scene File" || return 1
  sleep 0.5
  type_text "$(find_window "Open 3DS Scene File")" "$(windows_path "$1")"
  xdotool key Return
  wait_for 20 eval '! has_window "Open 3DS Scene File"'
}

# The object list's items as a person reads them in the dropped-down list.
list_items() {
  click "$main" 302 $((top + 14))
  sleep 0.5
  read -r x y < <(window_origin "$main")
  import -window root -crop "160x120+$((x + 150))+$((y + top + 26))" +repage "$work/list.png"
  xdotool key Escape
  sleep 0.3
  read_text "$work/list.png" | tr -s ' \n' ' '
}

# choose INDEX: drop the list down and pick its item INDEX (0 first) with the keys.
choose() {
  click "$main" 302 $((top + 14))
  sleep 0.3
  xdotool key Home
  for _ in $(seq 1 "$1"); do xdotool key Down; done
  xdotool key Return
  sleep 0.3
}

load() { click "$main" 355 $((top + 16)); }

# error_text: the text of the "Error" box, read from the screen; Return dismisses it.
error_text() {
  wait_for 15 has_window "Error" || return 1
  sleep 0.5
  local box; box=$(find_window "Error")
  shot "$box" "$work/error.png"
  read_text "$work/error.png" | tr -s ' \n' ' '
  press "$box" Return
  wait_for 10 eval '! has_window "Error"'
}

echo "== \"Load\" before any file was opened"
load
text=$(error_text)
check "says the file \"\" could not be opened" reads "$text" 'Could not open file ""'

echo "== opening a scene lists its objects in file order"
check "\"Open File...\" opens the dialog and takes a typed path" open_scene "$samples/scene.3ds"
items=$(list_items)
echo "   the list reads: $items"
check "the list holds the objects in file order" reads "$items" "Box Pyramid Light01 Torus Camera01 Cylinder"

echo "== loading a light fails with the message"
choose 2
load
text=$(error_text)
echo "   the box reads: $text"
check "the box says the object was not found" reads "$text" 'Object "Light01" not found in file'
check "and names the file" reads "$text" 'samples\scene.3ds"' 

echo "== loading a textured object replaces the cube"
frame before
check "before: the red cube" test "$(count_pixels "$work/before.png" "g > 0.2 || b > 0.2")" -lt 5
check "\"Open File...\" again, for the textured cube" open_scene "$samples/textured_cube.3ds"
choose 0
load
frame textured 1
# The red cube has neither; the texture's quadrants are red, green, blue and yellow.
green=$(count_pixels "$work/textured.png" "g > 0.2 && g > 1.5 * r && g > 1.5 * b")
blue=$(count_pixels "$work/textured.png" "b > 0.2 && b > 1.5 * r && b > 1.5 * g")
check "the textured cube shows its texture's colours ($green green, $blue blue samples)" \
  test $((green + blue)) -gt 40

echo "== the options and the keys"
click "$main" 346 $((top + 43))  # "Rotate object constantly" off
frame still1 0.6
frame still2 0.5
check "with rotation off the picture stands still" eval '! differ "$work/still1.png" "$work/still2.png" 50'
click "$main" 322 $((top + 300))  # a click in the render area gives it the keyboard
press "$main" Left Left Left Left Left Left
frame turned
check "the arrow keys turn the camera" differ "$work/still2.png" "$work/turned.png" 1000
press "$main" a a a a a a
frame nearer
check "A moves nearer: the object grows" \
  test "$(lit_pixels "$work/nearer.png")" -gt $(( $(lit_pixels "$work/turned.png") + 100 ))
press "$main" z z z z z z z z z z z z
frame farther
check "Z moves away: the object shrinks" \
  test "$(lit_pixels "$work/farther.png")" -lt $(( $(lit_pixels "$work/nearer.png") - 100 ))
solid=$(lit_pixels "$work/farther.png")
press "$main" w
frame wire
check "W draws a wireframe" test "$(lit_pixels "$work/wire.png")" -lt $((solid * 2 / 3))
press "$main" w
frame solid
check "W again draws it solid" test "$(lit_pixels "$work/solid.png")" -gt $((solid * 9 / 10))
click "$main" 176 $((top + 43))  # "Render as Wireframe"
frame boxwire
shot "$main" "$work/boxes.png"
check "the wireframe box draws a wireframe" test "$(lit_pixels "$work/boxwire.png")" -lt $((solid * 2 / 3))
check "and is checked" test "$(dark_pixels "$work/boxes.png" 171 $((top + 34)) 16)" -gt 8
click "$main" 176 $((top + 43))
frame boxsolid
check "clicked again, it is solid" test "$(lit_pixels "$work/boxsolid.png")" -gt $((solid * 9 / 10))

echo "== a file that is not a scene"
check "the dialog takes it" open_scene "$samples/not_a_scene.3ds"
text=$(error_text)
echo "   the box reads: $text"
check "the box says the file could not be opened" reads "$text" 'Could not open file "'
check "and names the file" reads "$text" 'samples\not_a_scene.3ds"' 
items=$(list_items)
check "the list keeps the previous file's objects" reads "$items" "TexturedCube"

echo "== About and Exit"
click "$main" 445 $((top + 16))
check "\"About\" shows its box" wait_for 15 has_window "About"
press "$(find_window "About")" Return
wait_for 10 eval '! has_window "About"'
press "$main" alt+f x
check "Exit ends the viewer within 10 s" wait_exit 10
check "with exit code 0" test "$viewer_status" = 0

finish
