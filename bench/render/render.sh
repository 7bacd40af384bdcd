#!/bin/sh
# Frames per second and peak memory of a render from PNG frame files to FLV through the render
# engine, beside the same render through kadrel-cli (the two share one pipeline, so their rates
# should be within 10 % of each other) and FFmpeg's Screen Video encoder on the same files, all
# pinned to two CPUs.
# Each rate is the best of three runs; peak memory is measured at two frame counts to show that
# it does not grow with the length of the capture. Build first:
#   cmake -S . -B build-renderbench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKADREL_BENCH=ON \
#     -DKADREL_TESTS=OFF -DKADREL_APP=OFF && cmake --build build-renderbench --target render_bench kadrel-cli
# Usage: bench/render/render.sh [BUILD_DIR] [LEVEL]
set -eu
build=${1:-$(dirname "$0")/../../build-renderbench}
level=${2:-}
bench="$build/bench/render_bench"
frames=300
runs=3
cpus=0,1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=bench/render/timing.sh
. "$(dirname "$0")/timing.sh"

"$bench" make "$work/frames" "$frames" 1080 720

ffmpeg_flv() {
  taskset -c "$cpus" ffmpeg -y -v error -framerate 30 -i "$work/frames/capturedFrame%d.png" \
    -c:v flashsv -g 1 "$work/ffmpeg.flv"
}
cli_flv() {
  rm -f "$work/cli.flv"
  # shellcheck disable=SC2086
  taskset -c "$cpus" "$build/tools/kadrel-cli" render --fps 30 ${level:+--level $level} \
    --out "$work/cli.flv" "$work/frames" >/dev/null
}
best_ffmpeg=$(best_of_runs ffmpeg_flv)
best_cli=$(best_of_runs cli_flv)

best_ours=""
for i in $(seq "$runs"); do
  # shellcheck disable=SC2086
  line=$(taskset -c "$cpus" "$bench" run "$work/frames" "$frames" "$work/media$i" $level)
  t=$(echo "$line" | awk '{print $4}')
  peak=$(echo "$line" | awk '{print $8}')
  if [ -z "$best_ours" ] || [ "$(echo "$t < $best_ours" | bc -l)" = 1 ]; then best_ours=$t; fi
done
# shellcheck disable=SC2086
short_peak=$(taskset -c "$cpus" "$bench" run "$work/frames" 100 "$work/short" $level | awk '{print $8}')

awk -v ot="$best_ours" -v ct="$best_cli" -v ft="$best_ffmpeg" -v f="$frames" -v p="$peak" -v sp="$short_peak" 'BEGIN {
  printf "render %d PNG frames 1080x720: app %.1f fps  kadrel-cli %.1f fps (app/cli %.2f)  ffmpeg %.1f fps  speed x%.2f\n",
    f, f / ot, f / ct, ct / ot, f / ft, ft / ot
  printf "peak memory: %.1f MB for %d frames, %.1f MB for 100 frames\n", p, f, sp }'
