#!/bin/sh
# Peak memory of a render from PNG frames to storage slower than the coder: slow_storage_bench
# writes a real file but lets each write return only as fast as storage of RATE MB/s would take
# it. The peak should be flat in the length of the render (within 10 MB from 100 to 3000
# frames). Frames: 30 camera-like pictures of 480x320 (flv_bench --natural, as PNG by FFmpeg),
# used over and over; they code to about 0.4 MB each, so storage is the bottleneck.
# Build first: cmake --preset bench && cmake --build --preset bench
# The coder must outpace the storage for the figures to mean anything: each line shows the rate
# reached, which should be close to RATE for 1000 and 3000 frames.
# Usage: bench/render/slow-storage.sh [BUILD_DIR]; RATE=10 (MB/s) and CPUS=0,1 (taskset; all
# CPUs when not set) change the storage speed and the CPUs.
set -eu
build=${1:-$(dirname "$0")/../../build/bench}
rate=${RATE:-10}
cpus=${CPUS:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/frames"
"$build/bench/flv_bench" --natural "$work/frames.raw" 480 320 30
ffmpeg -v error -f rawvideo -pix_fmt bgr24 -s 480x320 -i "$work/frames.raw" \
  "$work/frames/capturedFrame%02d.png"
rm "$work/frames.raw"
for count in 100 1000 3000; do
  set -- "$build/bench/slow_storage_bench" "$work/frames" "$count" "$work/out.flv" "$rate"
  if [ -n "$cpus" ]; then set -- taskset -c "$cpus" "$@"; fi
  line=$(/usr/bin/time -f "peak_kb %M" "$@" 2>&1)
  echo "$line" | awk -v r="$rate" '
    /^frames/ { frames = $2; seconds = $4; bytes = $6 }
    /^peak_kb/ { peak = $2 }
    END { printf "%5d frames: %6.1f MB in %5.1f s (%4.1f MB/s, storage %s MB/s), peak memory %6.1f MB\n",
      frames, bytes / 1e6, seconds, bytes / 1e6 / seconds, r, peak / 1024 }'
  rm -f "$work/out.flv"
done
