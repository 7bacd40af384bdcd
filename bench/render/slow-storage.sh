#!/bin/sh
# Peak memory of a render from PNG frames to storage slower than the coder: slow_storage_bench
# writes a real file but lets each write return only as fast as storage of RATE MB/s would take
# it. The peak should be flat in the length of the render (within 10 MB from 100 to 3000
# frames). Frames: 30 test-pattern pictures of 1080x720, used over and over (render_bench make).
# Build first: cmake --preset bench && cmake --build --preset bench
# Usage: bench/render/slow-storage.sh [BUILD_DIR]; RATE=10 (MB/s) and CPUS=0,1 (taskset;
# empty for all) change the storage speed and the CPUs.
set -eu
build=${1:-$(dirname "$0")/../../build/bench}
rate=${RATE:-10}
cpus=${CPUS-0,1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/render_bench" make "$work/frames" 30 1080 720
for count in 100 1000 3000; do
  set -- "$build/bench/slow_storage_bench" "$work/frames" "$count" "$work/out.flv" "$rate"
  if [ -n "$cpus" ]; then set -- taskset -c "$cpus" "$@"; fi
  line=$(/usr/bin/time -f "peak_kb %M" "$@" 2>&1)
  echo "$line" | awk -v r="$rate" '
    /^frames/ { frames = $2; seconds = $4; bytes = $6 }
    /^peak_kb/ { peak = $2 }
    END { printf "%5d frames, %6.1f MB at %s MB/s in %5.1f s: peak memory %6.1f MB\n",
      frames, bytes / 1e6, r, seconds, peak / 1024 }'
  rm -f "$work/out.flv"
done
