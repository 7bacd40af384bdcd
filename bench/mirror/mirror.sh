#!/bin/sh
# A capture of one frame a second mirrored to a throwaway Ceph RADOS gateway that is stopped for
# 10 minutes of capture time (virtual: the run takes seconds), then started again: frames
# waiting, memory, catch-up time. Frames of 300 kB, a 720x480 PNG's size.
# Build first: cmake --preset bench && cmake --build --preset bench --target mirror_bench
# Usage: bench/mirror/mirror.sh [BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/bench}
work=$(mktemp -d)
trap '"$here/../../tests/support/ceph-server.sh" stop "$work/ceph"; rm -rf "$work"' EXIT
"$here/../../tests/support/ceph-server.sh" start "$work/ceph" >/dev/null
"$build/bench/mirror_bench" "$work/ceph" "$work/capture" 600 60 300000
