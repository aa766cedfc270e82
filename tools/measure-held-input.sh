#!/usr/bin/env bash
# Input that comes while a command waits for a disk that does not answer,
# measured on the real program: cue GOs typed in a memory store's held fsync,
# and MIDI timecode with a show GO through JACK in a SAVE's held fsync
# (tools/measure_held_input.py says what each figure is); notes through JACK
# and a GO behind them in a memory store's held fsync; a long script of keys
# piped in a store's held fsync; with --only jobs, a sequence's steps and a
# linked cue's follow in a memory store's held fsync, under the busy show.
#
#   tools/measure-held-input.sh [--only keys|midi|notes|script|jobs]... [--hold S] [--notes N]
#                               [--no-build | --run-dir DIR]
#
#   --only      keys, midi, notes, script or jobs (repeatable; default the first four)
#   --hold      seconds the command's first fsync is held (default 6 for keys and script, 35 for
#               midi, 8 for notes and jobs)
#   --notes     notes played before the GO in notes (default 1000)
#
# Needs python3 and strace; midi and notes also jackd and libjack's headers. About 40 s
# for keys and script, 70 s for midi, 40 s for notes.
set -u -o pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/measure-common.sh"
usage() { echo "usage: $0 [--only keys|midi|notes|script|jobs]... [--hold S] [--notes N] [--no-build | --run-dir DIR]" >&2; exit 2; }
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --only|--hold|--notes) [ $# -ge 2 ] || usage; args+=("$1" "$2"); shift ;;
    *) measure_build_option "$@" || usage; shift $((taken - 1)) ;;
  esac
  shift
done

command -v strace >/dev/null || { say "strace is missing (apt-get install strace)"; exit 1; }
measure_prepare held-input
# The measuring script notes the processes it starts in $children.
run_measurer "$root/tools/measure_held_input.py" "$program" --children "$children" "${args[@]}"
