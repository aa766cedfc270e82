#!/usr/bin/env bash
# Long commands under the busy show, measured on the real program, headless:
# PLAY on a long list out of time order (the sort before its prompt), SAVE
# with OPTIMIZE, and Ctrl-C just after PLAY; for each, the longest stretch in
# which universe 1 did not change, as frames standing (tools/measure_long_work.py
# says what each figure is).
#
#   tools/measure-long-work.sh [--events N] [--saves N] [--delay-ms MS] [--no-build | --run-dir DIR]
#
#   --events    the list's events (default 200000)
#   --saves     SAVEs with OPTIMIZE (default 3)
#   --delay-ms  how much longer each fsync takes (default 0: the machine's own disk; needs strace)
#
# Needs python3. About a minute.
set -u -o pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "measure: $*" >&2; }
. "$root/tools/measure-common.sh"
usage() { echo "usage: $0 [--events N] [--saves N] [--delay-ms MS] [--no-build | --run-dir DIR]" >&2; exit 2; }
more=()
while [ $# -gt 0 ]; do
  case "$1" in
    --events|--saves|--delay-ms) [ $# -ge 2 ] || usage; more+=("$1" "$2"); shift ;;
    *) measure_build_option "$@" || usage; shift $((taken - 1)) ;;
  esac
  shift
done
measure_prepare long-work
run_measurer "$root/tools/measure_long_work.py" "$program" "${more[@]}"
