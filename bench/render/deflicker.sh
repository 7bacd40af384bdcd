#!/bin/sh
# What --deflicker costs per frame against the render's own time per frame (goal: under 20 %),
# on 300 PNG frames at 1080x720 pinned to two CPUs: the deflicker's own work per frame on one
# thread (deflicker_bench), and the whole extra time of kadrel-cli render with --deflicker for
# FLV and MP4 (best of three runs each).
# Build first:
#   cmake --preset bench && cmake --build --preset bench --target render_bench deflicker_bench \
#     kadrel-cli kadrel_video_ffmpeg
# Usage: bench/render/deflicker.sh [BUILD_DIR]
set -eu
build=${1:-$(dirname "$0")/../../build/bench}
frames=300
runs=3
cpus=0,1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=bench/render/timing.sh
. "$(dirname "$0")/timing.sh"

"$build/bench/render_bench" make "$work/frames" "$frames" 1080 720
taskset -c 0 "$build/bench/deflicker_bench" "$work/frames" "$frames"

# kadrel-cli render to the format with the given options.
render_as() {
  rm -f "$work/out.$1"
  # shellcheck disable=SC2086
  taskset -c "$cpus" "$build/tools/kadrel-cli" render --format "$1" $2 --fps 30 \
    --out "$work/out.$1" "$work/frames" >/dev/null
}

for format in flv mp4; do
  plain=$(best_of_runs render_as "$format" "")
  evened=$(best_of_runs render_as "$format" "--deflicker=15")
  awk -v p="$plain" -v e="$evened" -v f="$frames" -v fmt="$format" 'BEGIN {
    printf "%s render: %.1f ms/frame  with --deflicker %.1f ms/frame  cost %.1f ms/frame (%.0f %% of the render)\n",
      fmt, 1000 * p / f, 1000 * e / f, 1000 * (e - p) / f, 100 * (e - p) / p }'
done
