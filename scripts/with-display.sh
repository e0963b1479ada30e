#!/usr/bin/env bash
# Runs a command with an X display for Wine: the desktop's own when there is one,
# otherwise a virtual one (Xvfb) started here and stopped again afterwards. A Wine
# server is kept running meanwhile, so that each program starts quickly.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wine-env.sh"

xvfb_pid=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -z "${DISPLAY:-}" ]; then
  n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 1 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on $DISPLAY" >&2; exit 1; }
fi

# Wine's background services outlive the program that starts them and keep its output
# open; started here, they hold /dev/null and not a pipe that CTest waits on.
wineserver -p >/dev/null 2>&1 || true
wine wineboot >/dev/null 2>&1 </dev/null || true
"$@"
