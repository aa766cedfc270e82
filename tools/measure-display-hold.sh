#!/usr/bin/env bash
# Whether the stage waits for the window's display: the README's cue 2 fade
# (INTENSITY, address 14, 0 to 255 in 2 s) played in a window while the X
# server is held for a second, as a screenshot tool, a stalled compositor or
# a slow remote display holds it.
#
#   tools/measure-display-hold.sh [--runs N] [--hold S] [--start-hold S [--quit-at T]] [--screenshot PNG]
#                                 [--stop-server] [--end k999|ctrl-c] [--no-build] [--run-dir DIR]
#
# It builds the run build (make build-run), copies the demo program directory
# to a folder of its own and starts the console there in a window on a
# virtual X display of its own (Xvfb), its sACN going to a loopback receiver
# (tools/sacn_receiver.py) and its keys through a pipe. It stores cue 1
# (fixture 1's INTENSITY at 0) and cue 2 (at 255), each with the point cue's
# fade-in of 2 s, as the README's first day does; then, N times (default 3):
# cue 1, and once the stage is dark cue 2, holding the X server (XGrabServer,
# through libX11) for S seconds (default 1.0) from 0.5 s into the fade. Each
# run reports, from universe 1's packets of the fade (its first change to its
# first packet at 255):
#   - the longest level held, in packets (at most 3 is a stage that kept going);
#   - the fade's duration (2.0 s +- 0.15 s);
#   - the largest gap between two packets (under 50 ms);
# and once after the last run a screenshot of the display (PNG, by default
# display-hold.png in the current folder), taken after the hold: the window
# showing the fade's end.
#
#   --start-hold S  instead: the X server held from before the console starts,
#               for S seconds, and K*999 typed 2 s after the start (--quit-at
#               T for another time); reports when the console ended (within
#               5 s of its start and before the hold ended is a console that
#               did not wait for the display), what it said about the window,
#               universe 1's packets meanwhile (the show going out) and, typed
#               once the console has printed its displays, fixture 1's
#               INTENSITY at full on sACN (a later --quit-at leaves the start
#               time for it).
#
#   --stop-server  each hold is the X server stopped (SIGSTOP, then SIGCONT)
#               instead of grabbed: a display that serves nobody, as when its
#               process or machine stands
#   --end k999|ctrl-c  after the runs the display held again and the console
#               ended under the hold, by K*999 or by Ctrl-C (SIGINT), 0.5 s into
#               it: reports how soon it ended and its exit code (within 1.5 s
#               and code 1 passes); with --start-hold, Ctrl-C is sent in place
#               of the K*999
#   --no-build  measure the console binary as it is in build/run
#   --run-dir   measure the run build in DIR instead (another checkout's build/run)
#
# Needs Xvfb and python3 (tools/install-deps.sh measure), and libX11 (the
# run build's SDL brings it).
set -u -o pipefail

runs=3
hold=1.0
start_hold=0
quit_at=2.0
stop_server=0
more=()
screenshot=$PWD/display-hold.png
build=1
root=$(cd "$(dirname "$0")/.." && pwd)
run_dir="$root/build/run"
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift ;;
    --hold) hold=$2; shift ;;
    --start-hold) start_hold=$2; shift ;;
    --quit-at) quit_at=$2; shift ;;
    --stop-server) stop_server=1 ;;
    --end) case "${2:-}" in k999|ctrl-c) more+=(--end "$2") ;; *) echo "--end k999|ctrl-c" >&2; exit 2 ;; esac; shift ;;
    --screenshot) screenshot=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift ;;
    --no-build) build=0 ;;
    --run-dir) run_dir=$(cd "$2" && pwd); build=0; shift ;;
    *) echo "usage: $0 [--runs N] [--hold S] [--start-hold S [--quit-at T]] [--screenshot PNG] [--stop-server] [--end k999|ctrl-c] [--no-build] [--run-dir DIR]" >&2
       exit 2 ;;
  esac
  shift
done

say() { echo "measure: $*" >&2; }
. "$root/tools/measure-common.sh"
measure_setup display-hold

# --- the sACN receiver: every packet with its first 16 levels -------------------------------
# On a loopback address of its own: a console of another run that still
# sends to 127.0.0.1 and a port that is this receiver's now does not reach it.
address="127.$((RANDOM % 250 + 1)).$((RANDOM % 250 + 1)).$((RANDOM % 250 + 1))"
receiver_log="$work/packets.txt"
python3 -u "$root/tools/sacn_receiver.py" "$receiver_log" --address "$address" --levels 16 >"$work/receiver.port" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/receiver.port" ] && break; sleep 0.1; done
port=$(cat "$work/receiver.port")
[ -n "$port" ] || { say "the receiver did not start"; exit 1; }

# --- the display --------------------------------------------------------------------------
display_number=$((100 + RANDOM % 800))
Xvfb ":$display_number" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.out" 2>&1 &
xvfb=$!
pids+=($xvfb)
export DISPLAY=":$display_number"
if [ "$stop_server" = 1 ]; then
  more+=(--stop-server "$xvfb")
  # A server left stopped by a measurer that was killed would not end.
  trap 'kill -CONT "$xvfb" 2>/dev/null; stop_children; stop_all; rm -rf "$work"' EXIT
fi

run_measurer "$root/tools/measure_display_hold.py" --program "$program" --log "$receiver_log" --sacn "$address:$port" \
  --runs "$runs" --hold "$hold" --start-hold "$start_hold" --quit-at "$quit_at" --screenshot "$screenshot" \
  --children "$work/children" "${more[@]}"
exit $?
