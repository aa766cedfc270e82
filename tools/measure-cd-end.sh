#!/usr/bin/env bash
# The disc's end inside a cue's fade, measured on the real program: a 5 s
# disc and a CDROM list whose C 1 2 comes 0.7 s before the disc ends, so
# that "CD REACHED END..." and its 2 s error tone fall inside cue 2's 2 s
# fade (tools/measure_cd_end.py says what each figure is).
#
#   tools/measure-cd-end.sh [--runs N] [--no-build] [--run-dir DIR]
#
#   --runs      plays through the disc's end (default 3)
#   --no-build  measure the console binary as it is in build/run
#   --run-dir   measure the run build in DIR instead (another checkout's build/run)
#
# Needs python3. About 40 s for storing the cues and 10 s a run.
set -u -o pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/measure-common.sh"
usage() { echo "usage: $0 [--runs N] [--no-build] [--run-dir DIR]" >&2; exit 2; }
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) [ $# -ge 2 ] || usage; args+=("$1" "$2"); shift ;;
    *) measure_build_option "$@" || usage; shift $((taken - 1)) ;;
  esac
  shift
done

measure_prepare cd-end
sed -i 's/^cdrom_disc .*/cdrom_disc 5/' "$program/machine.txt"
printf 'CDROM\r\n75\r\nT 00005.300\r\nC 1 2\r\nT 00014.000\r\nEND\r\n' > "$program/data/load.lst"
# The measuring script notes the console it starts in $children.
run_measurer "$root/tools/measure_cd_end.py" "$program" --children "$children" "${args[@]}"
