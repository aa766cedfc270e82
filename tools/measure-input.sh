#!/usr/bin/env bash
# How fast the console takes its input, measured on the real program: MIDI
# from a JACK peer (a JACK server of its own, dummy backend) and keys from a
# pipe, each seen on sACN at a receiver of its own (tools/measure_input.py
# says what each figure is).
#
#   tools/measure-input.sh [--window] [--seconds N] [--only LIST] [--period N] [--async] [--no-build] [--run-dir DIR]
#
#   --window    the console in a virtual X display (Xvfb) instead of headless
#   --seconds   how long the MIDI flood and the MIDI clock run (default 30)
#   --only      some of go-burst,latency,flood,clock,cpu,keys (comma-separated)
#   --period    the JACK server's period in frames (default 1024, at 48 kHz)
#   --async     the JACK server in its usual mode, not synchronous (a client
#               that misses its cycle then loses that cycle's MIDI)
#   --no-build  measure the console binary as it is in build/run
#   --run-dir   measure the run build in DIR instead (another checkout's build/run)
#
# Needs jackd, libjack with its headers and g++ (tools/install-deps.sh test; the
# MIDI player, tools/midi_player.cpp, is compiled for each run), python3 and, for
# --window, Xvfb (tools/install-deps.sh measure).
set -u -o pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/measure-common.sh"
usage() { echo "usage: $0 [--window] [--seconds N] [--only LIST] [--period N] [--async] [--no-build] [--run-dir DIR]" >&2; exit 2; }
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --window|--async) args+=("$1") ;;
    --seconds|--only|--period) [ $# -ge 2 ] || usage; args+=("$1" "$2"); shift ;;
    *) measure_build_option "$@" || usage; shift $((taken - 1)) ;;
  esac
  shift
done

command -v jackd >/dev/null || { say "jackd is missing (tools/install-deps.sh test installs jackd2)"; exit 1; }
measure_prepare input
# The measuring script notes the processes it starts (JACK server, MIDI
# player, Xvfb, console) in $children.
run_measurer "$root/tools/measure_input.py" "$program" --children "$children" "${args[@]}"
