#!/bin/sh
# What the app costs while nothing happens: kadrel on the home screen, and on the capture screen
# showing the test camera (reached with a click by xdotool), under a virtual X server, for 30 s
# after the splash. Reports the app's CPU use in that time (from
# /proc) and its paints (its own counter, printed on exit with --stats). A second build folder,
# for example one of an older commit, is measured in the same run as the peer; its paint
# figures show only when it knows --stats. Build first: cmake --preset release &&
# cmake --build --preset release --target kadrel
# Usage: bench/app/idle.sh [BUILD_DIR [PEER_BUILD_DIR]]; SECONDS_IDLE=60 measures longer.
set -u
# The rest runs inside the virtual X server.
if [ -z "${KADREL_IDLE_INSIDE:-}" ]; then
  KADREL_IDLE_INSIDE=1 exec xvfb-run -a "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/release}
peer=${2:-}
idle=${SECONDS_IDLE:-30}
settle=7  # the splash ends at 4.5 s; its fade and the home screen's tweens end before this
ticks=$(getconf CLK_TCK)

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# measure NAME APP SCREEN: one run on the home or the capture screen; prints CPU % of a core and
# the paint line.
measure() {
  name=$1
  app=$2
  screen=$3
  work=$(mktemp -d)
  mkdir -p "$work/private" "$work/storage"
  stats=""
  if "$app" --help | grep -q -- --stats; then stats=--stats; fi
  "$app" --camera test $stats --private-dir "$work/private" --storage-root "$work/storage" \
    2>"$work/err" &
  pid=$!
  sleep "$settle"
  if [ "$screen" = capture ]; then
    # The new-capture button of the 480 x 800 home screen; the capture screen's tweens end in 2 s.
    xdotool mousemove 340 378 click 1
    sleep 2
  fi
  before=$(cpu_ticks "$pid")
  sleep "$idle"
  after=$(cpu_ticks "$pid")
  kill -TERM "$pid"
  wait "$pid"
  awk -v n="$name" -v b="$before" -v a="$after" -v t="$ticks" -v s="$idle" \
    -v w="$screen" 'BEGIN { printf "%-6s on the %s screen: %5.2f %% of a core over %d s\n", n, w, (a - b) / t / s * 100, s }'
  paints=$(grep "paints" "$work/err")
  if [ -n "$paints" ]; then
    echo "$paints" | sed "s/^kadrel:/$name  /"
    echo "$paints" | awk -v n="$name" -v from="$settle" '{
      for (i = 1; i <= NF; ++i) if ($i == "last") last = $(i + 2);
      printf "%-6s paints after the first %d s: %s\n", n, from, (last + 0 > from) ? "some" : "none" }'
  fi
  rm -rf "$work"
}

for screen in home capture; do
  measure ours "$build/app/kadrel" "$screen"
  if [ -n "$peer" ]; then measure peer "$peer/app/kadrel" "$screen"; fi
done
