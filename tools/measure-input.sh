#!/usr/bin/env bash
# How fast the console takes its input, measured on the real program: MIDI
# from a JACK peer (a JACK server of its own, dummy backend) and keys from a
# pipe, each seen on sACN at a receiver of its own (tools/measure_input.py
# says what each figure is).
#
#   tools/measure-input.sh [--window] [--seconds N] [--only LIST] [--no-build] [--run-dir DIR]
#
#   --window    the console in a virtual X display (Xvfb) instead of headless
#   --seconds   how long the MIDI flood and the MIDI clock run (default 30)
#   --only      some of go-burst,latency,flood,clock,cpu,keys (comma-separated)
#   --no-build  measure the console binary as it is in build/run
#   --run-dir   measure the run build in DIR instead (another checkout's build/run)
#
# Needs jackd, libjack with its headers and g++ (tools/install-deps.sh test; the
# MIDI player, tools/midi_player.cpp, is compiled for each run), python3 and, for
# --window, Xvfb (tools/install-deps.sh measure).
set -u -o pipefail

args=()
build=1
root=$(cd "$(dirname "$0")/.." && pwd)
run_dir="$root/build/run"
while [ $# -gt 0 ]; do
  case "$1" in
    --window) args+=(--window) ;;
    --seconds|--only) args+=("$1" "$2"); shift ;;
    --no-build) build=0 ;;
    --run-dir) run_dir=$(cd "$2" && pwd); build=0; shift ;;
    *) echo "usage: $0 [--window] [--seconds N] [--only LIST] [--no-build] [--run-dir DIR]" >&2; exit 2 ;;
  esac
  shift
done

say() { echo "measure: $*" >&2; }
command -v jackd >/dev/null || { say "jackd is missing (tools/install-deps.sh test installs jackd2)"; exit 1; }
. "$root/tools/measure-common.sh"
measure_prepare input

# The measuring script writes the ids of the processes it starts (JACK
# server, MIDI player, Xvfb, console) into $work/children, one a line. Whatever ends this
# script, those still running are stopped, each by its id, also when the
# measuring script itself was killed before it could stop them.
stop_children() {
  local pid name
  [ -f "$work/children" ] || return 0
  while read -r pid name; do
    # Only a process of that id that is still the one started (an id may be reused).
    if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$name" ]; then
      kill "$pid" 2>/dev/null
    fi
  done < "$work/children"
  rm -f "$work/children"
}
# The measuring script first (it stops what it started), then what it left.
trap 'stop_all; stop_children; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP

run_measurer "$root/tools/measure_input.py" "$program" --children "$work/children" "${args[@]}"
