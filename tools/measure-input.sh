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
if [ "$build" = 1 ]; then
  make -C "$root" build-run >/dev/null || { say "the run build failed"; exit 1; }
fi
[ -x "$run_dir/bravinox" ] || { say "no console binary at $run_dir/bravinox (make build-run)"; exit 1; }

work=$(mktemp -d -t bravinox-input.XXXXXX)
# The measuring script writes the ids of the processes it starts (JACK
# server, MIDI player, Xvfb, console) into $work/children, one a line. Whatever ends this
# script, those still running are stopped, each by its id, also when the
# measuring script itself was killed before it could stop them.
measurer=
stop_children() {
  local pid name
  if [ -n "$measurer" ] && kill "$measurer" 2>/dev/null; then
    # It stops what it started; one that hangs (a JACK client stuck) is killed after 5 s.
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$measurer" 2>/dev/null || break; sleep 0.5; done
    kill -KILL "$measurer" 2>/dev/null
  fi
  measurer=
  [ -f "$work/children" ] || return 0
  while read -r pid name; do
    # Only a process of that id that is still the one started (an id may be reused).
    if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$name" ]; then
      kill "$pid" 2>/dev/null
    fi
  done < "$work/children"
  rm -f "$work/children"
}
trap 'stop_children; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP

# The demo program directory: the binary's folder without the build's own files.
program="$work/program"
mkdir -p "$program"
for entry in "$run_dir"/*; do
  case "$(basename "$entry")" in
    CMakeFiles|CMakeCache.txt|Makefile|cmake_install.cmake|tools|bench|tests|src|*.a|quandrix|compile_commands.json) continue ;;
  esac
  cp -r "$entry" "$program/"
done

# In the background, so that a signal to this script is taken at once (a
# foreground child would hold it until it ended).
python3 "$root/tools/measure_input.py" "$program" --children "$work/children" "${args[@]}" &
measurer=$!
wait "$measurer"
status=$?
measurer=
exit $status
