#!/usr/bin/env bash
# What a piped key costs the console's thread (headless): keys that do
# nothing (K*250) written as fast as the console takes them, its threads'
# time on a core per key.
#
#   tools/measure-key-cost.sh [--keys N] [--runs N] [--no-build | --run-dir DIR]
#
# It builds the run build (make build-run), copies the demo program directory
# to a folder of its own and runs tools/measure_key_cost.py there: the console
# headless with its keys through a pipe and its sACN to a loopback receiver;
# its idle cost measured first, then N runs (default 5) of N keys (default
# 40,000). Each run reports the keys a second and the time on a core per key
# of the console's thread and of all its threads (less the idle cost); then
# the median of the runs.
#
# Needs python3.
set -u -o pipefail

keys=40000
runs=5
root=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "measure: $*" >&2; }
. "$root/tools/measure-common.sh"
usage() {
  echo "usage: $0 [--keys N] [--runs N] [--no-build | --run-dir DIR]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --keys) [ $# -ge 2 ] || usage; keys=$2; shift ;;
    --runs) [ $# -ge 2 ] || usage; runs=$2; shift ;;
    *) measure_build_option "$@" || usage; shift $((taken - 1)) ;;
  esac
  shift
done
measure_prepare key-cost
run_measurer "$root/tools/measure_key_cost.py" "$program" --keys "$keys" --runs "$runs"
