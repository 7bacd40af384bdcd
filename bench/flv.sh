#!/bin/sh
# Our FLV coder against FFmpeg's Screen Video encoder (flashsv, every frame a key frame) on two
# kinds of footage: synthetic (FFmpeg's testsrc2: flat colours, text, gradients) and camera-like
# (soft shapes drifting under sensor grain, made by flv_bench --natural).
#
#  1. levels: kadrel-cli render from PNG at --level 1, 6 (the default) and 9, 2 CPUs: the rate
#     as a multiple of FFmpeg's and the file sizes, which must differ from level to level.
#  2. threads: camera-like 720x480 from PNG on 1, 2, 4 and 6 CPUs (taskset), the default thread
#     budget against --workers 1, 2, 4, 6 and 8, each as a multiple of FFmpeg's rate on the
#     same CPUs; the default should be the fastest (within noise) at every count. These use
#     CPUs 0 to 5 whatever CPUS says.
#
# Timings are ratios to FFmpeg measured in the same run, runs of the two alternating; each rate
# is the best of $RUNS runs. A case that fails prints a FAILED line and the others still run.
# Build first: cmake --preset bench && cmake --build --preset bench
# Usage: bench/flv.sh [BUILD_DIR]; CPUS=2,3 picks the two CPUs of part 1 (default 0,1),
# FRAMES and RUNS change the length (default 150 frames, best of 3).
set -u
build=${1:-$(dirname "$0")/../build/bench}
bench="$build/bench/flv_bench"
cli="$build/tools/kadrel-cli"
frames=${FRAMES:-150}
runs=${RUNS:-3}
cpus=${CPUS:-0,1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }

failed() { printf '%-40s FAILED\n' "$1"; }

size_of() { stat -c %s "$1"; }

# race CPUS FOLDER [OPTIONS...]: FFmpeg and kadrel-cli render FOLDER on CPUS, $runs times each,
# alternating; sets ft and ot to the best wall time of each, in seconds. Fails if a run does.
race() {
  ft="" ot=""
  for _ in $(seq "$runs"); do
    start=$(now)
    ffmpeg_render "$1" "$2" >/dev/null 2>&1 || return 1
    ft=$(best "$start" "$ft")
    start=$(now)
    ours_render "$@" >/dev/null 2>&1 || return 1
    ot=$(best "$start" "$ot")
  done
}

best() {  # START BEST_SO_FAR: the shorter of now - START and BEST_SO_FAR
  awk -v s="$1" -v e="$(now)" -v b="$2" 'BEGIN { t = e - s; print (b == "" || t < b) ? t : b }'
}

# keep_best LABEL COMMAND...: runs COMMAND and keeps in $work/best-LABEL the shortest wall time
# so far, or "failed" once a run failed.
keep_best() {
  file="$work/best-$1"
  shift
  start=$(now)
  if ! "$@" >/dev/null 2>&1; then
    echo failed >"$file"
  elif ! grep -qs failed "$file"; then
    best "$start" "$(cat "$file" 2>/dev/null)" >"$file.new" && mv "$file.new" "$file"
  fi
}

# make_pngs PATTERN WIDTH HEIGHT FOLDER: the footage as PNG files capturedFrame1.png ...
make_pngs() {
  pattern=$1 w=$2 h=$3 folder=$4
  mkdir -p "$folder"
  raw="$work/frames.raw"
  if [ "$pattern" = synthetic ]; then
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=${w}x$h:rate=30" -frames:v "$frames" \
      -pix_fmt bgr24 -f rawvideo "$raw"
  else
    "$bench" --natural "$raw" "$w" "$h" "$frames"
  fi || return 1
  ffmpeg -v error -f rawvideo -pix_fmt bgr24 -s "${w}x$h" -i "$raw" -compression_level 1 \
    "$folder/capturedFrame%d.png" || return 1
  rm -f "$raw"
}

ffmpeg_render() {  # CPUS FOLDER
  taskset -c "$1" ffmpeg -v error -y -framerate 30 -i "$2/capturedFrame%d.png" -c:v flashsv -g 1 \
    "$work/ff.flv"
}

ours_render() {  # CPUS FOLDER [OPTIONS...]
  on=$1 folder=$2
  shift 2
  taskset -c "$on" "$cli" render --fps 30 "$@" --out "$work/ours.flv" "$folder"
}

echo "== levels, from PNG on CPUs $cpus ($frames frames; speed: our rate / FFmpeg's) =="
for case in "synthetic 1080 720" "camera-like 1080 720" "synthetic 720 480" "camera-like 720 480"; do
  # shellcheck disable=SC2086
  set -- $case
  name="$1 ${2}x$3"
  pngs="$work/png"
  rm -rf "$pngs"
  if ! make_pngs "$1" "$2" "$3" "$pngs"; then failed "$name (making the frames)"; continue; fi
  for level in 6 1 9; do
    if ! race "$cpus" "$pngs" --level "$level"; then
      failed "$name level $level"
      continue
    fi
    awk -v n="$name level $level" -v ot="$ot" -v ft="$ft" -v ob="$(size_of "$work/ours.flv")" \
      -v fb="$(size_of "$work/ff.flv")" 'BEGIN {
      printf "%-32s speed x%.2f  size %11d bytes, FFmpeg %11d (%+.1f%%)\n",
        n, ft / ot, ob, fb, (ob / fb - 1) * 100 }'
  done
done

echo "== threads: camera-like 720x480 from PNG (speed: our rate / FFmpeg's on the same CPUs) =="
settings="default 1 2 4 6 8"
pngs="$work/png"
rm -rf "$pngs"
if make_pngs camera-like 720 480 "$pngs"; then
  for count in 1 2 4 6; do
    on=$(seq -s, 0 $((count - 1)))
    rm -f "$work"/best-*
    # Round by round, FFmpeg and then every setting once, so that a slow spell of the machine
    # hits them all alike.
    for _ in $(seq "$runs"); do
      for setting in ffmpeg $settings; do
        case $setting in
          ffmpeg) keep_best "$setting" ffmpeg_render "$on" "$pngs" ;;
          default) keep_best "$setting" ours_render "$on" "$pngs" ;;
          *) keep_best "$setting" ours_render "$on" "$pngs" --workers "$setting" ;;
        esac
      done
    done
    ft=$(cat "$work/best-ffmpeg")
    line="$count CPU(s):"
    for setting in $settings; do
      line="$line $(awk -v w="$setting" -v ot="$(cat "$work/best-$setting")" -v ft="$ft" \
        'BEGIN { if (ot == "failed" || ft == "failed") printf "%s FAILED", w; else printf "%s x%.2f", w, ft / ot }')"
    done
    echo "$line"
  done
else
  failed "camera-like 720x480 (making the frames)"
fi
