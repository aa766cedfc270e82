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
if [ "$build" = 1 ]; then
  make -C "$root" build-run >/dev/null || { say "the run build failed"; exit 1; }
fi
[ -x "$run_dir/bravinox" ] || { say "no console binary at $run_dir/bravinox (make build-run)"; exit 1; }

work=$(mktemp -d -t bravinox-timecode.XXXXXX)
measurer=
stop_measurer() {
  # It ends the console it started; one that hangs is killed after 5 s.
  if [ -n "$measurer" ] && kill "$measurer" 2>/dev/null; then
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$measurer" 2>/dev/null || break; sleep 0.5; done
    kill -KILL "$measurer" 2>/dev/null
  fi
  measurer=
}
trap 'stop_measurer; rm -rf "$work"' EXIT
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

# In the background, so that a signal to this script is taken at once.
python3 "$root/tools/measure_timecode.py" "$program" "${args[@]}" &
measurer=$!
wait "$measurer"
status=$?
measurer=
exit $status
