#!/usr/bin/env bash
# Kills `kadrel-cli capture` and `kadrel-cli render` with SIGKILL at random moments and checks
# what each run leaves behind:
#  - every frame and video under a final name is whole: FFmpeg decodes it without an error, and
#    a video holds all its frames;
#  - nothing the user had before is gone or changed: an older capture folder, the source frames
#    and the video that a render replaces;
#  - a killed capture's folder still renders.
# Hidden temporary files (.NAME.kadrel-partial) are allowed and counted: the app removes them at
# its next start. Each broken promise prints a FAILED line; the last line sums up.
# Build first: cmake --preset release -DKADREL_APP=OFF && cmake --build --preset release
# Usage: bench/kill.sh [BUILD_DIR]; ROUNDS=N kills each command N times (default 50).
set -u
build=${1:-$(dirname "$0")/../build/release}
cli="$build/tools/kadrel-cli"
rounds=${ROUNDS:-50}
frameCount=300
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
checkedFrames=0
checkedVideos=0

failed() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# A random pause from 0 to $1 seconds, in milliseconds' steps.
pause() { sleep "$(awk -v r="$RANDOM$RANDOM" -v most="$1" 'BEGIN { srand(r); printf "%.3f", rand() * most }')"; }

decodes() { [ -z "$(ffmpeg -v error -i "$1" -f null - 2>&1)" ]; }

framesIn() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 "$1" 2>/dev/null
}

fingerprint() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }

# runAndKill SECONDS COMMAND...: starts the command and kills it after a random part of SECONDS;
# a run that ended by itself first is fine too.
runAndKill() {
  local most=$1
  shift
  "$@" >/dev/null 2>&1 &
  local pid=$!
  pause "$most"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

captureRounds() {
  local root="$work/storage"
  local tmp="$root/Kadrel/tmp"
  mkdir -p "$tmp/tempCaptured_1"
  ffmpeg -v error -f lavfi -i testsrc2=size=320x240 -frames:v 3 \
    "$tmp/tempCaptured_1/capturedFrame%d.png" || { failed "making the older capture"; return; }
  local older
  older=$(fingerprint "$tmp/tempCaptured_1")
  for round in $(seq "$rounds"); do
    runAndKill 4 "$cli" capture --camera test --every 1s --resolution 1920x1080 \
      --storage-root "$root"
    local folder
    folder=$(find "$tmp" -maxdepth 1 -type d -name 'tempCaptured_*' | sort -t_ -k2 -n | tail -1)
    [ "$folder" = "$tmp/tempCaptured_1" ] && continue
    for frame in "$folder"/capturedFrame*.png; do
      [ -e "$frame" ] || continue
      checkedFrames=$((checkedFrames + 1))
      decodes "$frame" || failed "capture round $round: $frame ($(stat -c %s "$frame") bytes) does not decode"
    done
    if ls "$folder"/capturedFrame*.png >/dev/null 2>&1; then
      "$cli" render --fps 30 --out "$work/capture.flv" "$folder" >/dev/null 2>&1 ||
        failed "capture round $round: $folder does not render"
      rm -f "$work/capture.flv"
    fi
  done
  [ "$(fingerprint "$tmp/tempCaptured_1")" = "$older" ] || failed "the older capture changed"
}

renderRounds() {
  local frames="$work/frames"
  mkdir -p "$frames"
  ffmpeg -v error -f lavfi -i testsrc2=size=1080x720:rate=30 -frames:v $frameCount \
    -compression_level 1 "$frames/capturedFrame%d.png" || { failed "making the frames"; return; }
  local source
  source=$(fingerprint "$frames")
  local start
  start=$(date +%s.%N)
  "$cli" render --fps 30 --out "$work/keep.flv" "$frames" >/dev/null 2>&1 ||
    { failed "the uncut render"; return; }
  local length
  length=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.2f", (e - s) * 1.2 }')
  echo "An uncut render takes about $length s with margin; kills fall in that time."
  for round in $(seq "$rounds"); do
    # Odd rounds replace a video the user has, even ones write a new name.
    local out="$work/keep.flv"
    [ $((round % 2)) -eq 0 ] && out="$work/new.flv" && rm -f "$out"
    runAndKill "$length" "$cli" render --fps 30 --out "$out" "$frames"
    if [ "$out" = "$work/keep.flv" ] && [ ! -f "$out" ]; then
      failed "render round $round: the video the user had is gone"
    elif [ -e "$out" ]; then
      checkedVideos=$((checkedVideos + 1))
      local got
      got=$(framesIn "$out")
      if ! decodes "$out" || [ "$got" != $frameCount ]; then
        failed "render round $round: $(basename "$out") holds ${got:-no} of $frameCount frames ($(stat -c %s "$out") bytes)"
        # Later rounds check the promise again from a whole video.
        [ "$out" = "$work/keep.flv" ] && "$cli" render --fps 30 --out "$out" "$frames" >/dev/null 2>&1
      fi
    fi
  done
  [ "$(fingerprint "$frames")" = "$source" ] || failed "the source frames changed"
}

[ -x "$cli" ] || { echo "No $cli: build first (see the top of this script)."; exit 2; }
captureRounds
renderRounds
partials=$(find "$work" -name '.*.kadrel-partial' | wc -l)
echo "$((2 * rounds)) kills, $checkedFrames frames and $checkedVideos videos checked:" \
  "$failures failed, $partials temporary files left"
[ "$failures" -eq 0 ]
