#!/usr/bin/env bash
# How late the machine wakes a real-time thread from a timed wait, one such
# thread on each core named (tools/wake_latency.c says what it prints): the
# floor under any stand-still a timing measurement of the console shows on
# those cores. Run it on the cores the measurement used, e.g.
#   taskset -c 5-7 tools/measure-slow-disk.sh ...   then
#   tools/measure-wake-latency.sh --cores 5,6,7 --seconds 120
# Needs a C compiler; real-time priority as the console gets it (root, or
# CAP_SYS_NICE, or an rtprio limit), else it measures an ordinary thread.
set -eu -o pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cores=0
seconds=60
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) cores=$2; shift ;;
    --seconds) seconds=$2; shift ;;
    *) echo "usage: $0 [--cores N,N...] [--seconds S]" >&2; exit 2 ;;
  esac
  shift
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"${CC:-cc}" -O2 -o "$work/wake_latency" "$root/tools/wake_latency.c" -lpthread
IFS=, read -r -a list <<<"$cores"
for core in "${list[@]}"; do
  taskset -c "$core" "$work/wake_latency" "$seconds" | sed "s/^/core $core: /" &
done
wait
