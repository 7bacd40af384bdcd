#!/bin/sh
# MP4 export of 300 PNG frames at 1080x720 through kadrel-cli beside FFmpeg's own command line
# with the same encoder and settings, both pinned to the same two CPUs: the time of each (best
# of three runs) and the size of the video. The encoder is the same, so the goal is at most
# 1.1 x FFmpeg's time and a file no larger than its.
# Build first:
#   cmake --preset bench && cmake --build --preset bench --target render_bench kadrel-cli \
#     kadrel_video_ffmpeg
# Usage: bench/render/mp4.sh [BUILD_DIR]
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
# FFmpeg reads the same frames by the numbered pattern of its usual command.
mkdir "$work/numbered"
for k in $(seq "$frames"); do
  ln -s "$work/frames/capturedFrame$k.png" "$work/numbered/$(printf %05d "$k").png"
done

ffmpeg_mp4() {
  (cd "$work/numbered" && taskset -c "$cpus" ffmpeg -y -v error -framerate 30 -i %05d.png \
    -c:v libx264 -crf 20 -pix_fmt yuv420p "$work/ffmpeg.mp4")
}
cli_mp4() {
  rm -f "$work/cli.mp4"
  taskset -c "$cpus" "$build/tools/kadrel-cli" render --format mp4 --fps 30 --crf 20 \
    --out "$work/cli.mp4" "$work/frames" >/dev/null
}
best_ffmpeg=$(best_of_runs ffmpeg_mp4)
best_cli=$(best_of_runs cli_mp4)

size_ffmpeg=$(stat -c %s "$work/ffmpeg.mp4")
size_cli=$(stat -c %s "$work/cli.mp4")
awk -v ct="$best_cli" -v ft="$best_ffmpeg" -v cs="$size_cli" -v fs="$size_ffmpeg" -v f="$frames" 'BEGIN {
  printf "mp4 export of %d PNG frames 1080x720 on 2 CPUs: kadrel-cli %.2f s  ffmpeg %.2f s  (time x%.2f of ffmpeg)\n",
    f, ct, ft, ct / ft
  printf "file: kadrel-cli %.0f bytes  ffmpeg %.0f bytes  (size x%.3f of ffmpeg)\n", cs, fs, cs / fs }'
