#!/bin/sh
# One disk-mode capture step (test-pattern grab, PNG encoding, file write) against FFmpeg's PNG
# encoder on the same pictures (rgb24, one thread), then the peak memory of a long capture.
# Build first:
#   cmake -S . -B build-capturebench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKADREL_BENCH=ON \
#     -DKADREL_TESTS=OFF -DKADREL_APP=OFF && cmake --build build-capturebench --target capture_bench
# Usage: bench/capture/capture.sh [BUILD_DIR]
set -eu
build=${1:-$(dirname "$0")/../../build-capturebench}
bench="$build/bench/capture_bench"
steps=40
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }

for size in 720x480 1080x720; do
  w=${size%x*}
  h=${size#*x}
  rm -rf "$work/run" && mkdir -p "$work/run" "$work/ffmpeg"
  set -- $("$bench" steps "$w" "$h" "$steps" "$work/run")
  ours_ms=$2
  ours_bytes=$3
  # FFmpeg's best of three, over the whole run, divided by the frames.
  best=""
  for _ in 1 2 3; do
    rm -f "$work/ffmpeg/"*.png
    start=$(now)
    ffmpeg -v error -f rawvideo -pix_fmt bgra -s "$size" -i "$work/run/frames.bgra" \
      -pix_fmt rgb24 -c:v png -threads 1 "$work/ffmpeg/f%d.png"
    t=$(echo "$(now) - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  ffmpeg_bytes=$(cat "$work/ffmpeg/"*.png | wc -c)
  awk -v n="$size" -v o="$ours_ms" -v ob="$ours_bytes" -v ft="$best" -v fb="$ffmpeg_bytes" \
    -v f="$steps" 'BEGIN {
      fm = ft * 1000 / f
      printf "%-9s step median %6.2f ms  ffmpeg png %6.2f ms/frame  (%.0f%% of ffmpeg)  size %+.1f%%\n",
        n, o, fm, o / fm * 100, (ob / fb - 1) * 100 }'
done

"$bench" memory 2000 "$work/memory"
