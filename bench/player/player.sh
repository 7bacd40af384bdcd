#!/bin/sh
# CPU time per second of video of playing a 1080x720, 30 fps FLV through the real player,
# against FFmpeg decoding the same file with its own Screen Video decoder (the floor: the
# decoder's cost alone). Build first: cmake --preset bench && cmake --build --preset bench
# Usage: bench/player/player.sh [BUILD_DIR] [FRAMES]
set -eu
build=${1:-$(dirname "$0")/../../build/bench}
frames=${2:-300}
bench="$build/bench/player_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" make "$work/video.flv" "$frames" 1080 720
echo "ours:   $("$bench" play "$work/video.flv")"
/usr/bin/time -f "%U %S" -o "$work/ffmpeg.time" ffmpeg -v error -i "$work/video.flv" -f null -
awk -v f="$frames" '{ cpu = $1 + $2; printf "ffmpeg: decoded %d frames, CPU %.3f s, %.3f CPU s per second\n", f, cpu, cpu / (f / 30) }' "$work/ffmpeg.time"
