#!/bin/sh
# Frames per second and file size of our FLV writer against FFmpeg's Screen Video encoder
# (flashsv, every frame a key frame), both pinned to the same two CPUs. Each figure is the best
# of three runs. A case that fails prints a FAILED line and the others still run. The whole
# comparison takes a few minutes. Build first:
#   cmake -S . -B build-flvbench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKADREL_BENCH=ON \
#     -DKADREL_TESTS=OFF -DKADREL_APP=OFF && cmake --build build-flvbench
# Usage: bench/flv.sh [BUILD_DIR]; CPUS=2,3 picks other CPUs (default 0,1).
set -u
build=${1:-$(dirname "$0")/../build-flvbench}
bench="$build/bench/flv_bench"
cli="$build/tools/kadrel-cli"
frames=150
runs=3
cpus=${CPUS:-0,1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }

# best_time COMMAND...: the shortest wall time of $runs runs, in seconds; fails if a run does.
best_time() {
  best=""
  for _ in $(seq "$runs"); do
    start=$(now)
    "$@" >/dev/null 2>&1 || return 1
    best=$(awk -v s="$start" -v e="$(now)" -v b="$best" \
      'BEGIN { t = e - s; print (b == "" || t < b) ? t : b }')
  done
  echo "$best"
}

report() {  # name ours_seconds ours_bytes ffmpeg_seconds ffmpeg_bytes
  awk -v n="$1" -v ot="$2" -v ob="$3" -v ft="$4" -v fb="$5" -v f="$frames" 'BEGIN {
    printf "%-34s ours %7.1f fps  ffmpeg %6.1f fps  speed x%.2f  size %6.1f MB vs %6.1f MB (%+.1f%%)\n",
      n, f / ot, f / ft, ft / ot, ob / 1e6, fb / 1e6, (ob / fb - 1) * 100 }'
}

size_of() { stat -c %s "$1"; }

failed() { printf '%-34s FAILED\n' "$1"; }

# compare NAME OURS_FILE FFMPEG_SECONDS FFMPEG_FILE COMMAND...: times our COMMAND and prints the
# line of the case.
compare() {
  name=$1 ours=$2 ft=$3 ff=$4
  shift 4
  if [ -z "$ft" ]; then failed "$name (ffmpeg)"; return; fi
  rm -f "$ours"
  if ! ot=$(best_time "$@"); then failed "$name"; return; fi
  report "$name" "$ot" "$(size_of "$ours")" "$ft" "$(size_of "$ff")"
}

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
    fi || { failed "$pattern $size (making the frames)"; continue; }
    ft=$(best_time taskset -c "$cpus" ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s "$size" \
      -r 30 -i "$raw" -c:v flashsv -g 1 "$work/ff.flv") || ft=""
    for level in default 1 9; do
      arg=$([ $level = default ] && echo 6 || echo $level)
      compare "$pattern $size level $level" "$work/ours.flv" "$ft" "$work/ff.flv" \
        taskset -c "$cpus" "$bench" "$raw" "$w" "$h" "$work/ours.flv" "$arg"
    done
    # The same through the command line from PNG files, decoding included on both sides.
    pngs="$work/png"
    rm -rf "$pngs" && mkdir -p "$pngs"
    ffmpeg -v error -f rawvideo -pix_fmt bgr24 -s "$size" -i "$raw" -compression_level 1 \
      "$pngs/capturedFrame%d.png"
    rm -f "$raw"
    ft=$(best_time taskset -c "$cpus" ffmpeg -v error -y -framerate 30 \
      -i "$pngs/capturedFrame%d.png" -c:v flashsv -g 1 "$work/ff.flv") || ft=""
    compare "$pattern $size kadrel-cli (PNG)" "$work/ours.flv" "$ft" "$work/ff.flv" \
      taskset -c "$cpus" "$cli" render --fps 30 --out "$work/ours.flv" "$pngs"
    rm -rf "$pngs"
  done
done
