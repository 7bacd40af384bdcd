#!/bin/sh
# Upload speed and memory against the reference gateway over loopback:
#  1. one 200 MB FLV in 100000-byte pieces, against one curl --data-binary POST of the same file
#     to the same gateway (the floor), with the uploader's and the gateway's peak memory;
#  2. 20 uploads of 20 MB at once, every published file compared with its source.
# Build first: cmake --preset bench && cmake --build --preset bench --target upload_bench kadrel-gateway
# Usage: bench/upload/upload.sh [BUILD_DIR]
set -eu
build=${1:-$(dirname "$0")/../../build/bench}
work=$(mktemp -d)
gateway_pid=""
cleanup() {
  [ -n "$gateway_pid" ] && kill "$gateway_pid" 2>/dev/null && wait "$gateway_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
port=$((20000 + $$ % 20000))
server="http://127.0.0.1:$port/"

echo bench-password | "$build/tools/kadrel-gateway" add-user bench --data "$work/data" >/dev/null
start_gateway() {
  "$build/tools/kadrel-gateway" --listen "127.0.0.1:$port" --data "$work/data" >"$work/gateway.log" &
  gateway_pid=$!
  until curl -s -o /dev/null "$server"; do sleep 0.1; done
}
gateway_peak() { sed -n 's/^VmHWM: *//p' "/proc/$gateway_pid/status"; }
now() { date +%s.%N; }

head -c 200000000 /dev/urandom >"$work/big.flv"
start_gateway
begin=$(now)
curl -s -o /dev/null --data-binary @"$work/big.flv" -H "Content-Type: text/xml" \
  "${server}upload/sendVideo.php?name=floor.flv&newfile=1"
curl_s=$(echo "$(now) - $begin" | bc -l)
echo "curl, one POST of 200 MB: $(printf %.3f "$curl_s") s"
out=$(echo bench-password | "$build/bench/upload_bench" "$server" bench 100000 "$work/big.flv")
echo "upload_bench, 200 MB in 100000-byte pieces: $(echo "$out" | tail -1)"
id=$(echo "$out" | head -1 | cut -d' ' -f2)
cmp "$work/big.flv" "$work/data/videos/$id.flv" && echo "published file identical"
echo "gateway peak memory: $(gateway_peak)"
kill "$gateway_pid"; wait "$gateway_pid" 2>/dev/null || true

start_gateway
files=""
for i in $(seq 1 20); do
  head -c 20000000 /dev/urandom >"$work/load$i.flv"
  files="$files $work/load$i.flv"
done
out=$(echo bench-password | "$build/bench/upload_bench" "$server" bench 100000 $files)
echo "20 uploads of 20 MB at once: $(echo "$out" | tail -1)"
echo "$out" | grep '\.flv ' | while read -r file id; do
  cmp -s "$file" "$work/data/videos/$id.flv" || echo "DIFFERS: $file"
done
echo "published: $(echo "$out" | grep -c '\.flv ') of 20 (any that differ are listed above)"
echo "gateway peak memory: $(gateway_peak)"
