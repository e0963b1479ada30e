# Sourced by the benchmarks that run the real viewer under Wine: starting it with a
# marker of its own, finding its process by that marker, stopping it, and waiting
# without starting processes that would slow down what is measured. The sourcing
# script sets work (a folder for Wine's output) and exe (the viewer).

viewer=  # the shell job that started the viewer

# Each run carries a marker of its own in its environment, and the viewer's process is
# the one with that marker whose command is this program: another Ostrel.exe on the
# machine (another build, another developer's) is never measured or stopped.
marker=
launch_viewer() {  # launch_viewer WINEDEBUG-CHANNELS [ARGUMENTS...]
  local channels=$1; shift
  marker="OSTREL_BENCH_RUN=$$.$RANDOM.$SECONDS"
  : >"$work/wine.out"
  (cd "$work" && exec env "$marker" WINEDEBUG="$channels" wine "$exe" "$@" >"$work/wine.out" 2>&1) &
  viewer=$!
}

viewer_pid() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    grep -qzax -- "$marker" "$environ" 2>/dev/null || continue
    pid=${environ#/proc/}; pid=${pid%/environ}
    if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q 'Ostrel\.exe'; then
      echo "$pid"; return 0
    fi
  done
  return 1
}

stop_viewer() {
  local pid
  [ -n "$viewer" ] || return 0
  pid=$(viewer_pid) && kill "$pid" 2>/dev/null
  wait "$viewer" 2>/dev/null
  viewer=
}

micros() { echo "${EPOCHREALTIME/./}"; }  # the clock in microseconds, without a process

# wait_until SECONDS command...: retries the command every 10 ms until it succeeds. The
# loop starts no process of its own, so as not to slow down what it waits for.
wait_until() {
  local deadline=$(($(micros) + $1 * 1000000)); shift
  until "$@"; do
    [ "$(micros)" -gt "$deadline" ] && return 1
    sleep 0.01
  done
}

# Wine's frame-rate reports (WINEDEBUG=fps), about every 1.5 s: the Direct3D swap
# chain's alone, as OpenGL reports too.
rate_lines() { sed -n 's/.*trace:fps:wined3d_cs_exec_present.* approx \([0-9.]*\)fps.*/\1/p' "$work/wine.out"; }
enough_rates() { [ "$(rate_lines | wc -l)" -ge "$1" ]; }
