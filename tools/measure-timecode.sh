#!/usr/bin/env bash
# When timecode events reach the stage, measured on the real program: the
# demo's list played three times on the PC-TIMER and three times on the
# CDROM source, each event's first sACN change against its listed time
# (tools/measure_timecode.py says what each figure is).
#
#   tools/measure-timecode.sh [--plays N] [--no-build] [--run-dir DIR]
#
#   --plays     plays on each source (default 3)
#   --no-build  measure the console binary as it is in build/run
#   --run-dir   measure the run build in DIR instead (another checkout's build/run)
#
# Needs python3. About 40 s for storing the cues and 20 s a play.
set -u -o pipefail

args=()
build=1
root=$(cd "$(dirname "$0")/.." && pwd)
run_dir="$root/build/run"
while [ $# -gt 0 ]; do
  case "$1" in
    --plays) args+=("$1" "$2"); shift ;;
    --no-build) build=0 ;;
    --run-dir) run_dir=$(cd "$2" && pwd); build=0; shift ;;
    *) echo "usage: $0 [--plays N] [--no-build] [--run-dir DIR]" >&2; exit 2 ;;
  esac
  shift
done

say() { echo "measure: $*" >&2; }
. "$root/tools/measure-common.sh"
measure_prepare timecode
# The measuring script ends the console it started.
trap 'exit 130' INT TERM HUP

run_measurer "$root/tools/measure_timecode.py" "$program" "${args[@]}"
