# Helpers for driving the real viewer under Wine as a person would: start it, find its
# windows, look at them, press keys, close it. Sourced by the end-to-end tests, which
# run on the display that scripts/with-display.sh provides.

. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-env.sh"

MAIN_TITLE="3D Model Viewer by Halvane and the Warren"
failures=0
work=$(mktemp -d)
trap 'stop_viewer; rm -rf "$work"' EXIT

check() {  # check "what" command...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

finish() {
  if [ "$failures" -eq 0 ]; then echo "all checks passed"; exit 0; fi
  echo "$failures checks failed"; exit 1
}

# start_viewer EXE [env assignments...]: runs the viewer from a folder of its own.
start_viewer() {
  local exe=$1; shift
  (cd "$work" && exec env "$@" wine "$exe" >"$work/wine.out" 2>&1) &
  viewer_pid=$!
}

stop_viewer() {
  [ -n "${viewer_pid:-}" ] && kill "$viewer_pid" 2>/dev/null
  viewer_pid=
}

# wait_for SECONDS command...: retries the command until it succeeds.
wait_for() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.2
  done
}

find_window() {  # prints the X window whose name is exactly $1
  xdotool search --name "^$1\$" 2>/dev/null | head -n1
}

has_window() { [ -n "$(find_window "$1")" ]; }

# Wine draws Direct3D for a child window into an X window of its own, 640 x 480 here,
# kept off screen and copied onto the main window. The copy does not reach the screen
# under this Wine and a virtual display, so the render area is looked at in that X
# window itself.
render_window() {
  xwininfo -root -tree | awk '/ 640x480\+0\+0 /{print $1}' | head -n1
}

has_render_window() { [ -n "$(render_window)" ]; }

shot() {  # shot WINDOW FILE
  import -window "$1" "$2" 2>/dev/null
}

pixel() {  # pixel FILE X Y -> "r g b"
  convert "$1" -format '%[fx:int(255*p{'"$2,$3"'}.r)] %[fx:int(255*p{'"$2,$3"'}.g)] %[fx:int(255*p{'"$2,$3"'}.b)]' info:
}

is_red() {  # is_red FILE X Y: a lit red pixel
  local r g b; read -r r g b < <(pixel "$@")
  [ "$r" -gt 120 ] && [ "$g" -lt 40 ] && [ "$b" -lt 40 ]
}

is_black() {
  local r g b; read -r r g b < <(pixel "$@")
  [ "$r" -lt 12 ] && [ "$g" -lt 12 ] && [ "$b" -lt 12 ]
}

differ() {  # differ FILE1 FILE2 MIN_PIXELS
  local n; n=$(compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1)
  [ "${n%.*}" -ge "$3" ]
}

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

# The text a person reads in an image (OCR of the image enlarged three times).
read_text() {
  convert "$1" -resize 300% "$work/ocr.png" && tesseract "$work/ocr.png" - 2>/dev/null
}

# The darkest-pixel count of a square, to tell a checked box from an empty one.
dark_pixels() {  # dark_pixels FILE X Y SIZE
  convert "$1" -crop "${4}x${4}+$2+$3" +repage -colorspace gray -threshold 40% -format '%[fx:int(w*h*(1-mean))]' info:
}

# Keys and clicks go through the X server's test extension to whatever has the focus,
# as a person's would; events sent to a window directly are not always taken.
press() {  # press WINDOW KEYS...
  local window=$1; shift
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key --delay 60 "$@"
}

type_text() {  # type_text WINDOW TEXT
  xdotool windowfocus --sync "$1" 2>/dev/null
  xdotool type --delay 30 "$2"
}

click() {  # click WINDOW X Y: a left click at (X, Y) inside the window
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.3
}

# Where a window lies on the screen: "x y".
window_origin() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}'
}

# A Windows path for a file of this machine, as Wine shows it on drive Z:.
windows_path() {
  printf 'Z:%s' "$(realpath "$1")" | tr '/' '\\'
}

# How many pixels of an image, taken every fourth pixel each way, satisfy a condition
# on r, g and b (0 to 1).
count_pixels() {  # count_pixels FILE CONDITION
  convert "$1" -sample 25% -fx "($2) ? 1 : 0" -format '%[fx:int(w*h*mean+0.5)]' info:
}

# OCR mixes up 0 and O, 1 and l; compare texts with those folded together and without
# spaces.
fold_text() { tr 'OolI' '0011' | tr -d ' \n'; }

# reads TEXT EXPECTED: whether the text read contains the expected words.
reads() { grep -qF "$(fold_text <<<"$2")" <<<"$(fold_text <<<"$1")"; }

lit_pixels() { count_pixels "$1" "r + g + b > 0.1"; }

# wait_exit SECONDS: waits for the viewer to end; its exit code is in viewer_status.
wait_exit() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$viewer_pid" 2>/dev/null; do
    if [ $SECONDS -ge $deadline ]; then viewer_status=timeout; return 1; fi
    sleep 0.2
  done
  wait "$viewer_pid"; viewer_status=$?
  viewer_pid=
  return 0
}
