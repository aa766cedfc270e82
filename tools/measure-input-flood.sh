#!/usr/bin/env bash
# Standard input that never runs dry (headless): the README's cue 2 fade
# (INTENSITY, address 14, 0 to 255 in 2 s) with a flood of bytes that queue
# no key, or of keys, behind its GO on the console's pipe, and Ctrl-C under
# the flood. Or a burst of keys written once into the fade, or keys typed
# into the start's fade.
#
#   tools/measure-input-flood.sh [--runs N] [--flood nul|escapes|belts|esc|select|none]
#                                [--burst COUNTxKEYS] [--burst-at S] [--start KEYS] [--no-build | --run-dir DIR]
#
# It builds the run build (make build-run), copies the demo program directory
# to a folder of its own and runs tools/measure_input_flood.py there: the
# console headless with its keys through a pipe and its sACN to a loopback
# receiver, the two cues stored, then N runs (default 3) of cue 1 and cue 2
# with the flood (default NULs; esc: the Esc key; select: `yes 'K*143'`;
# none: the same runs without one) written as fast as the console takes it until
# the fade is over. --burst 40xK*143 (or 20000xesc) writes the keys once, --burst-at S
# (default 0.5) seconds into the fade, instead. --start K*382 stores cue 1 at
# 255, starts the console again and types the keys into the start's fade.
# Each run reports the fade's duration, its packets, the longest level
# held in packets and the largest gap between two packets; then, under the
# flood, SIGINT and how soon the console ended through its own end.
#
# Needs python3.
set -u -o pipefail

runs=3
flood=nul
more=()
root=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "measure: $*" >&2; }
. "$root/tools/measure-common.sh"
usage() {
  echo "usage: $0 [--runs N] [--flood nul|escapes|belts|esc|select|none] [--burst COUNTxKEYS] [--burst-at S]" \
    "[--start KEYS] [--no-build | --run-dir DIR]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift ;;
    --flood) flood=$2; shift ;;
    --burst|--burst-at|--start) [ $# -ge 2 ] || usage; more+=("$1" "$2"); shift ;;
    *) measure_build_option "$@" || usage; shift $((taken - 1)) ;;
  esac
  shift
done
measure_prepare input-flood
run_measurer "$root/tools/measure_input_flood.py" "$program" --runs "$runs" --flood "$flood" "${more[@]}"
