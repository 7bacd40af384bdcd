#!/bin/sh
# Where the time of an FLV render from PNG goes, against its floor:
#  1. each stage on one CPU (flv_stage_bench): PNG decode against libspng and inflate alone,
#     the pixel shuffle into block rows against memcpy, block coding against
#     libdeflate_zlib_compress over the same blocks at the same level;
#  2. with COUNT=1, the same stages as instructions per frame (callgrind, first 10 frames), which
#     a busy machine does not disturb;
#  3. the render itself on 2 CPUs (kadrel-cli render, best of $RUNS, alternating with FFmpeg's
#     Screen Video encoder): its time per frame against half the sum of our stages; the rest is
#     time spent waiting (threads idle, reading files, writing the video).
#
# Build first: cmake --preset bench && cmake --build --preset bench
# Usage: bench/flv/stages.sh FOLDER [LEVEL] [BUILD_DIR]; FOLDER holds capturedFrame1.png ...
# (bench/flv.sh shows how camera-like footage is made). CPUS=2,3 picks the CPUs (default 0,1);
# the first of them runs part 1.
set -u
folder=${1:?"Usage: bench/flv/stages.sh FOLDER [LEVEL] [BUILD_DIR]"}
level=${2:-6}
build=${3:-$(dirname "$0")/../../build/bench}
stages="$build/bench/flv_stage_bench"
cli="$build/tools/kadrel-cli"
runs=${RUNS:-5}
cpus=${CPUS:-0,1}
first_cpu=${cpus%%,*}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

frames=$(find "$folder" -maxdepth 1 -name 'capturedFrame*.png' | sort -V)
count=$(echo "$frames" | wc -l)

echo "== stages on CPU $first_cpu =="
# shellcheck disable=SC2086
taskset -c "$first_cpu" "$stages" --level "$level" $frames | tee "$work/table"

if [ "${COUNT:-0}" = 1 ]; then
  echo "== instructions per frame (callgrind, 10 frames) =="
  ten=$(echo "$frames" | head -10)
  for stage in decode spng libdeflate-inflate zlib-inflate shuffle memcpy code \
    libdeflate-compress; do
    # shellcheck disable=SC2086
    valgrind --tool=callgrind --callgrind-out-file="$work/cg" --toggle-collect='*stage*' \
      "$stages" --level "$level" --passes 1 --stage "$stage" $ten >/dev/null 2>"$work/cg.log"
    grep -o 'Collected : [0-9]*' "$work/cg.log" |
      awk -v s="$stage" '{ printf "%-22s %8.1f M instructions/frame\n", s, $3 / 10 / 1e6 }'
  done
fi

now() { date +%s.%N; }
best() {  # START BEST_SO_FAR
  awk -v s="$1" -v e="$(now)" -v b="$2" 'BEGIN { t = e - s; print (b == "" || t < b) ? t : b }'
}

echo "== the render on CPUs $cpus ($count frames, best of $runs) =="
ft="" ot=""
for _ in $(seq "$runs"); do
  start=$(now)
  taskset -c "$cpus" ffmpeg -v error -y -framerate 30 -i "$folder/capturedFrame%d.png" \
    -c:v flashsv -g 1 "$work/ff.flv" || exit 1
  ft=$(best "$start" "$ft")
  start=$(now)
  taskset -c "$cpus" "$cli" render --fps 30 --level "$level" --out "$work/ours.flv" "$folder" \
    >/dev/null || exit 1
  ot=$(best "$start" "$ot")
done
sum=$(awk '/^Sum of our stages/ { print $5 }' "$work/table")
awk -v ot="$ot" -v ft="$ft" -v n="$count" -v sum="$sum" -v ob="$(stat -c %s "$work/ours.flv")" \
  -v fb="$(stat -c %s "$work/ff.flv")" 'BEGIN {
  per = ot * 1000 / n
  printf "render          %8.3f ms/frame (FFmpeg %.3f: ours x%.2f its speed; size %+.1f%%)\n",
    per, ft * 1000 / n, ft / ot, (ob / fb - 1) * 100
  printf "stages / 2      %8.3f ms/frame\n", sum / 2
  printf "waiting         %8.3f ms/frame (%.0f%% of the render)\n", per - sum / 2,
    (per - sum / 2) / per * 100 }'
