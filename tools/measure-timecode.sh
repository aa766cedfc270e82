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

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/measure-common.sh"
usage() { echo "usage: $0 [--plays N] [--no-build] [--run-dir DIR]" >&2; exit 2; }
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --plays) [ $# -ge 2 ] || usage; args+=("$1" "$2"); shift ;;
    *) measure_build_option "$@" || usage; shift $((taken - 1)) ;;
  esac
  shift
done

measure_prepare timecode
# The measuring script notes the console it starts in $children.
run_measurer "$root/tools/measure_timecode.py" "$program" --children "$children" "${args[@]}"
