#!/usr/bin/env bash
# The cost of the tests alone, after `make test` built them: runs every test
# program of build/test as `make test` does (tools/run-tests.sh), under GNU
# time, and prints each run's wall time and CPU-seconds (user + system, the
# programs the tests start included), then the median of the runs. A run's
# CPU time on a shared machine swings by a tenth or more: take several.
#
#   tools/measure-tests.sh [JOBS] [RUNS]     defaults: nproc, 3
set -u
cd "$(dirname "$0")/.." || exit 2
jobs=${1:-$(nproc)}
runs=${2:-3}
if [ ! -x build/test/test_rig ]; then
  echo "no test build: run make test (or make build-test) first" >&2
  exit 2
fi
if ! [ -x /usr/bin/time ]; then
  echo "GNU time is needed (apt-get install time)" >&2
  exit 2
fi
log=$(mktemp)
trap 'rm -f "$log" "$log.run" "$log.cpus"' EXIT
for run in $(seq 1 "$runs"); do
  /usr/bin/time -f "%e %U %S" -o "$log.run" ./tools/run-tests.sh "$jobs" > "$log" 2>&1
  rc=$?
  # GNU time puts "Command exited with non-zero status N" before its figures.
  read -r wall user sys < <(tail -1 "$log.run")
  summary=$(tail -1 "$log")
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.0f", u + s }')
  printf 'run %d: %s s wall, %s CPU-s (%s user + %s system), %s jobs; %s\n' \
    "$run" "$wall" "$cpu" "$user" "$sys" "$jobs" "$summary"
  echo "$cpu" >> "$log.cpus"
  if [ "$rc" -ne 0 ]; then
    # The failed run's output outlives the script: the temporary files go.
    kept=build/test/measure-tests-failed.log
    cp "$log" "$kept"
    echo "the tests failed: tools/run-tests.sh's output is in $kept" >&2
    exit 1
  fi
done
sort -n "$log.cpus" | awk '{ v[NR] = $1 } END { printf "median of %d runs: %s CPU-s\n", NR, v[int((NR + 1) / 2)] }'
