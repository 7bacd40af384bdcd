#!/bin/sh
# CPU time per second of a 1080x720, 30 fps filter-graph camera feeding the capture screen, on
# one core, against FFmpeg generating the same pictures (the floor: making the pictures and
# handing them on, nothing drawn), and generating them scaled to the screen's live picture
# (650x433 on the 480x800 stage) in our pixel format; each as fast as it can and paced at 30
# per second (-re) as a camera is: a mostly idle core spends more CPU on the same work. The
# application maps every buffer of 1 MiB or more on its own (keepLargeBuffersOutOfThreadHeaps),
# and so does the bench: the fifth floor runs FFmpeg with the allocator set the same way.
# FFmpeg's lavfi input copies each picture into a packet of its own, a buffer past that size; the
# camera reads its graph straight from the graph's output, as FFmpeg's own filters do: the last
# two floors make the pictures so, paced by the realtime filter.
# Build first: cmake --preset bench && cmake --build --preset bench
# Usage: bench/camera/camera.sh [BUILD_DIR] [SECONDS] [CORE]
set -eu
build=${1:-$(dirname "$0")/../../build/bench}
seconds=${2:-30}
core=${3:-2}
graph="testsrc2=size=1080x720:rate=30"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "ours, screen only:         $(taskset -c "$core" "$build/bench/camera_bench" "lavfi:$graph" "$seconds")"
echo "ours, capturing every 1 s: $(taskset -c "$core" "$build/bench/camera_bench" "lavfi:$graph" "$seconds" 1)"
perSecond() {
  awk -v s="$seconds" '{ cpu = $1 + $2; printf "%d s of pictures, CPU %.3f s, %.3f CPU s per second\n", s, cpu, cpu / s }' "$work/ffmpeg.time"
}
# floor INPUT_OPTIONS OUTPUT_OPTIONS [ENVIRONMENT]
floor() {
  # shellcheck disable=SC2086 # each holds options split at blanks
  env ${3:-} taskset -c "$core" /usr/bin/time -f "%U %S" -o "$work/ffmpeg.time" \
    ffmpeg -v error $1 -f lavfi -i "$graph" -t "$seconds" $2 -f null -
  perSecond
}
# filtered [FILTERS_AFTER]: the graph run among FFmpeg's filters, with no input
filtered() {
  taskset -c "$core" /usr/bin/time -f "%U %S" -o "$work/ffmpeg.time" \
    ffmpeg -v error -filter_complex "$graph,realtime${1:-}" -t "$seconds" -f null -
  perSecond
}
scaling="scale=650:433:flags=fast_bilinear,format=bgra"
scaled="-vf $scaling"
echo "ffmpeg, pictures only:     $(floor "" "")"
echo "ffmpeg, scaled to screen:  $(floor "" "$scaled")"
echo "ffmpeg, pictures, paced:   $(floor -re "")"
echo "ffmpeg, scaled, paced:     $(floor -re "$scaled")"
echo "ffmpeg, pictures, as ours: $(floor "" "" MALLOC_MMAP_THRESHOLD_=1048576)"
echo "ffmpeg, filters, paced:    $(filtered)"
echo "ffmpeg, filters, scaled:   $(filtered ",$scaling")"
