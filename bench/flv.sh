#!/bin/sh
# Frames per second and file size of our FLV writer against FFmpeg's Screen Video encoder
# (flashsv, every frame a key frame), both pinned to two CPUs. Each figure is the best of
# three runs. Build first:
#   cmake -S . -B build-flvbench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKADREL_BENCH=ON \
#     -DKADREL_TESTS=OFF -DKADREL_APP=OFF && cmake --build build-flvbench
# Usage: bench/flv.sh [BUILD_DIR]
set -eu
build=${1:-$(dirname "$0")/../build-flvbench}
bench="$build/bench/flv_bench"
cli="$build/tools/kadrel-cli"
frames=150
runs=3
cpus=0,1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }

# best_time COMMAND...: the shortest wall time of $runs runs, in seconds.
best_time() {
  best=""
  for _ in $(seq "$runs"); do
    start=$(now)
    "$@" >/dev/null 2>&1
    t=$(echo "$(now) - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

report() {  # name ours_seconds ours_bytes ffmpeg_seconds ffmpeg_bytes
  awk -v n="$1" -v ot="$2" -v ob="$3" -v ft="$4" -v fb="$5" -v f="$frames" 'BEGIN {
    printf "%-34s ours %7.1f fps  ffmpeg %6.1f fps  speed x%.2f  size %6.1f MB vs %6.1f MB (%+.1f%%)\n",
      n, f / ot, f / ft, ft / ot, ob / 1e6, fb / 1e6, (ob / fb - 1) * 100 }'
}

size_of() { stat -c %s "$1"; }

for size in 720x480 1080x720; do
  w=${size%x*}
  h=${size#*x}
  for pattern in testsrc2 natural; do
    raw="$work/$pattern-$size.raw"
    if [ "$pattern" = testsrc2 ]; then
      ffmpeg -v error -y -f lavfi -i "testsrc2=size=$size:rate=30" -frames:v $frames \
        -pix_fmt bgr24 -f rawvideo "$raw"
    else
      "$bench" --natural "$raw" "$w" "$h" $frames
    fi
    ft=$(best_time taskset -c $cpus ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s "$size" \
      -r 30 -i "$raw" -c:v flashsv -g 1 "$work/ff.flv")
    fb=$(size_of "$work/ff.flv")
    for level in default 1 9; do
      arg=$([ $level = default ] && echo 6 || echo $level)
      ot=$(best_time taskset -c $cpus "$bench" "$raw" "$w" "$h" "$work/ours.flv" "$arg")
      report "$pattern $size level $level" "$ot" "$(size_of "$work/ours.flv")" "$ft" "$fb"
    done
    # The same through the command line from PNG files, decoding included on both sides.
    pngs="$work/png"
    rm -rf "$pngs" && mkdir -p "$pngs"
    ffmpeg -v error -f rawvideo -pix_fmt bgr24 -s "$size" -i "$raw" -compression_level 1 \
      "$pngs/capturedFrame%d.png"
    ft=$(best_time taskset -c $cpus ffmpeg -v error -y -framerate 30 -i "$pngs/capturedFrame%d.png" \
      -c:v flashsv -g 1 "$work/ff.flv")
    ot=$(best_time taskset -c $cpus "$cli" render --fps 30 --out "$work/ours.flv" "$pngs")
    report "$pattern $size kadrel-cli (PNG)" "$ot" "$(size_of "$work/ours.flv")" "$ft" \
      "$(size_of "$work/ff.flv")"
    rm -f "$raw"
  done
done
