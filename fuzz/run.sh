#!/bin/sh
# Builds the fuzz targets with clang and runs each for FUZZ_SECONDS (60 unless set), then prints
# its executions and findings. Corpora and findings stay under build/fuzz/runs for the next run.
# Exits non-zero when any target found something.
set -eu
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target kadrel_fuzz_png kadrel_fuzz_flv kadrel_fuzz_xml kadrel_fuzz_amf >/dev/null
runs=build/fuzz/runs
seeds=$runs/seeds

# Seeds from FFmpeg, an independent encoder: each PNG pixel form it writes, and a Screen Video FLV.
if [ ! -d "$seeds/png" ]; then
  mkdir -p "$seeds/png" "$seeds/flv"
  for format in rgb24 rgba pal8 gray ya8 gray16be rgb48be rgba64be monob; do
    ffmpeg -v error -f lavfi -i testsrc=size=13x7 -frames:v 1 -pix_fmt "$format" \
      "$seeds/png/$format.png"
  done
  ffmpeg -v error -f lavfi -i testsrc=size=40x24:rate=5 -frames:v 3 -c:v flashsv \
    "$seeds/flv/testsrc.flv"
fi

found=0
for target in png flv xml amf; do
  corpus=$runs/$target/corpus
  findings=$runs/$target/findings
  log=$runs/$target/log
  mkdir -p "$corpus" "$findings"
  case $target in
    xml | amf) seed=fuzz/seeds/$target ;;
    *) seed=$seeds/$target ;;
  esac
  dict=""
  [ -f "fuzz/$target.dict" ] && dict="-dict=fuzz/$target.dict"
  # A finding ends the run early; its input is saved under findings.
  build/fuzz/fuzz/kadrel_fuzz_$target -max_total_time="$seconds" -malloc_limit_mb=256 \
    -print_final_stats=1 -artifact_prefix="$findings/" $dict "$corpus" "$seed" >"$log" 2>&1 || true
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  count=$(find "$findings" -type f | wc -l)
  echo "$target: ${executions:-0} executions in ${seconds} s, $count findings ($findings)"
  [ "$count" -eq 0 ] || found=1
done
exit $found
