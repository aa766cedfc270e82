#!/usr/bin/env bash
# Input that comes while a command waits for a disk that does not answer,
# measured on the real program: cue GOs typed in a memory store's held fsync,
# and MIDI timecode with a show GO through JACK in a SAVE's held fsync
# (tools/measure_held_input.py says what each figure is).
#
#   tools/measure-held-input.sh [--only keys|midi]... [--hold S] [--no-build | --run-dir DIR]
#
#   --only      keys or midi (repeatable; default both)
#   --hold      seconds the command's first fsync is held (default 6 for keys, 35 for midi)
#
# Needs python3 and strace; midi also jackd and libjack's headers. About 40 s
# for keys and 70 s for midi.
set -u -o pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/measure-common.sh"
usage() { echo "usage: $0 [--only keys|midi]... [--hold S] [--no-build | --run-dir DIR]" >&2; exit 2; }
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --only|--hold) [ $# -ge 2 ] || usage; args+=("$1" "$2"); shift ;;
    *) measure_build_option "$@" || usage; shift $((taken - 1)) ;;
  esac
  shift
done

command -v strace >/dev/null || { say "strace is missing (apt-get install strace)"; exit 1; }
measure_prepare held-input
# The measuring script notes the processes it starts in $children.
run_measurer "$root/tools/measure_held_input.py" "$program" --children "$children" "${args[@]}"
