# shellcheck shell=sh
# Sourced by the render benches: the wall-clock time of a command, best of $runs runs (the
# caller sets runs).

now() { date +%s.%N; }

# Seconds the fastest of $runs runs of the command took; its output goes where the caller sends
# it, so send stdout elsewhere.
best_of_runs() {
  best=""
  # shellcheck disable=SC2154 # runs is the caller's
  for _ in $(seq "$runs"); do
    start=$(now)
    "$@"
    t=$(echo "$(now) - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}
