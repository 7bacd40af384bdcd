#!/bin/sh
# Start-up of the app and the command-line tool against a minimal Qt program built beside them:
# launch to first painted frame (median of 10 alternating runs under a virtual X server), and
# `kadrel --version` and `kadrel-cli info` (hyperfine when installed, else a timed loop), each as
# a ratio to the peer measured in the same run; then the shared libraries each one maps.
# Build first: cmake --preset bench && cmake --build --preset bench
# Usage: bench/app/startup.sh [BUILD_DIR]
set -eu
build=${1:-$(dirname "$0")/../../build/bench}
app="$build/app/kadrel"
cli="$build/tools/kadrel-cli"
peer="$build/bench/minimal_qt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A small video for info: three frames from FFmpeg's test source, rendered by kadrel-cli.
mkdir "$work/frames"
ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=1 -frames:v 3 \
  "$work/frames/capturedFrame%d.png"
"$cli" render --fps 10 --out "$work/info.flv" "$work/frames" >/dev/null 2>&1

export APP="$app" CLI="$cli" PEER="$peer" WORK="$work"
xvfb-run -a -s "-screen 0 1024x1024x24" python3 - <<'PY'
import json, os, shutil, statistics, subprocess, time

app, cli, peer, work = (os.environ[k] for k in ("APP", "CLI", "PEER", "WORK"))
env = dict(os.environ, KADREL_FIRST_PAINT_MARKER="1", KADREL_PRIVATE_DIR=work + "/private",
           KADREL_STORAGE_ROOT=work + "/storage")

def mapped_libraries(pid):
    with open(f"/proc/{pid}/maps") as maps:
        return len({line.split()[-1] for line in maps if ".so" in line.split()[-1]})

def first_paint(command):
    """Seconds from launch to the first-paint line, and the libraries mapped by then."""
    start = time.perf_counter()
    process = subprocess.Popen(command, env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               text=True)
    for line in process.stderr:
        if line.startswith("first paint"):
            elapsed = time.perf_counter() - start
            libraries = mapped_libraries(process.pid)
            break
    else:
        raise SystemExit(f"{command[0]} ended without painting")
    process.kill()
    process.wait()
    return elapsed, libraries

runs = {"app": [], "peer": []}
libraries = {}
for _ in range(10):
    for name, command in (("app", [app, "--camera", "test"]), ("peer", [peer])):
        elapsed, libraries[name] = first_paint(command)
        runs[name].append(elapsed)
app_paint, peer_paint = (statistics.median(runs[k]) for k in ("app", "peer"))
print(f"first paint: kadrel --camera test {app_paint * 1000:.1f} ms, minimal Qt "
      f"{peer_paint * 1000:.1f} ms, ratio x{app_paint / peer_paint:.2f} (median of 10)")

commands = {"peer": [peer, "--version"], "version": [app, "--version"],
            "info": [cli, "info", work + "/info.flv"]}
if shutil.which("hyperfine"):
    report = work + "/hyperfine.json"
    subprocess.run(["hyperfine", "-N", "--warmup", "5", "--runs", "50", "--export-json", report,
                    *(" ".join(c) for c in commands.values())],
                   check=True, stdout=subprocess.DEVNULL)
    with open(report) as results:
        medians = dict(zip(commands, (r["median"] for r in json.load(results)["results"])))
    method = "hyperfine, median of 50"
else:
    medians = {}
    for name, command in commands.items():
        times = []
        for _ in range(50):
            start = time.perf_counter()
            subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
            times.append(time.perf_counter() - start)
        medians[name] = statistics.median(times)
    method = "loop, median of 50"
for name, label in (("version", "kadrel --version"), ("info", "kadrel-cli info")):
    print(f"{label}: {medians[name] * 1000:.1f} ms, minimal Qt --version "
          f"{medians['peer'] * 1000:.1f} ms, ratio x{medians[name] / medians['peer']:.2f} "
          f"({method})")

def linked(program):
    out = subprocess.run([program], env=dict(os.environ, LD_TRACE_LOADED_OBJECTS="1"),
                         capture_output=True, text=True).stdout
    return sum(1 for line in out.splitlines() if line.strip())

print(f"shared libraries at first paint: kadrel {libraries['app']}, minimal Qt {libraries['peer']}")
print(f"shared libraries linked (ldd): kadrel {linked(app)}, kadrel-cli {linked(cli)}, "
      f"minimal Qt {linked(peer)}")
PY
