#!/bin/sh
# Two builds of the camera bench against each other and against FFmpeg making the same pictures
# paced at 30 per second (the floor: making the pictures and handing them on, nothing drawn), and
# making them and scaling them to the screen's live picture (650x433 on the 480x800 stage) in our
# pixel format. A 1080x720, 30 fps filter-graph camera feeds the capture screen, with the screen
# only and while capturing a frame every second. Runs are interleaved, RUNS rounds of every case, each on the
# cores given; the table keeps each case's lowest CPU time.
# Build each first: cmake --preset bench && cmake --build --preset bench (a build folder holds
# bench/camera_bench and lib/kadrel/kadrel-camera-ffmpeg.so).
# Usage: bench/camera/compare.sh BEFORE_BUILD AFTER_BUILD [SECONDS] [RUNS] [CORES]
set -eu
before=$1
after=$2
seconds=${3:-15}
runs=${4:-5}
cores=${5:-2,3}
graph="testsrc2=size=1080x720:rate=30"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ours NAME BUILD [EVERY_SECONDS]: appends "CPU_PER_SECOND WAKE_UPS_PER_PICTURE" to NAME
ours() {
  KADREL_PLUGIN_DIR="$2/lib/kadrel" taskset -c "$cores" "$2/bench/camera_bench" "lavfi:$graph" \
    "$seconds" ${3:-} |
    sed -n 's/.*, \([0-9.]*\) CPU s per second, .*, \([0-9.]*\) wake-ups per picture,.*/\1 \2/p' \
      >>"$work/$1"
}
# floor NAME FFMPEG_ARGUMENTS...: appends "CPU_PER_SECOND -" to NAME
floor() {
  name=$1
  shift
  taskset -c "$cores" /usr/bin/time -f "%U %S" -o "$work/time" ffmpeg -v error "$@" -t "$seconds" \
    -f null -
  awk -v s="$seconds" '{ printf "%.4f -\n", ($1 + $2) / s }' "$work/time" >>"$work/$name"
}

for _ in $(seq "$runs"); do
  ours before-screen "$before"
  ours after-screen "$after"
  ours before-capturing "$before" 1
  ours after-capturing "$after" 1
  floor floor-pictures -re -f lavfi -i "$graph"
  floor floor-filters -filter_complex "$graph,realtime"
  floor floor-filters-scaled -filter_complex "$graph,realtime,scale=650:433:flags=fast_bilinear,format=bgra"
done

best() { sort -n "$work/$1" | head -n 1; }
floorCpu=$(best floor-filters | cut -d' ' -f1)
printf "%-32s %12s %14s %10s\n" "case" "CPU s per s" "wake-ups/pic" "x floor"
for c in before-screen after-screen before-capturing after-capturing floor-pictures floor-filters \
  floor-filters-scaled; do
  set -- $(best "$c")
  awk -v c="$c" -v cpu="$1" -v w="$2" -v f="$floorCpu" \
    'BEGIN { printf "%-32s %12.4f %14s %10.2f\n", c, cpu, w, cpu / f }'
done
echo "best of $runs interleaved runs of $seconds s on cores $cores; floor: ffmpeg filters, paced"
