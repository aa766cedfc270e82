#!/usr/bin/env bash
# Standard input that never runs dry (headless): the README's cue 2 fade
# (INTENSITY, address 14, 0 to 255 in 2 s) with a flood of bytes that queue
# no key, or of keys, behind its GO on the console's pipe, and Ctrl-C under
# the flood. Or a burst of keys written once into the fade, or keys typed
# into the start's fade.
#
#   tools/measure-input-flood.sh [--runs N] [--flood nothing|nul|escapes|belts|esc|select|none]
#                                [--every MS] [--flood-seconds S] [--busy N] [--end ctrl-c|k999]
#                                [--burst COUNTxKEYS] [--burst-at S] [--start KEYS] [--stdin FILE]
#                                [--wrapper 'COMMAND ARGS'] [--compare]
#                                [--beside-build JOBS] [--watch-cpus] [--trace-sched]
#                                [--no-build | --run-dir DIR]
#
# It builds the run build (make build-run), copies the demo program directory
# to a folder of its own and runs tools/measure_input_flood.py there: the
# console headless with its keys through a pipe and its sACN to a loopback
# receiver, the two cues stored, then N runs (default 3) of cue 1 and cue 2
# with the flood (default NULs; esc: the Esc key; select: `yes 'K*143'`;
# none: the same runs without one) written as fast as the console takes it until
# the fade is over. --burst 40xK*143 (or 20000xesc) writes the keys once, --burst-at S
# (default 0.5) seconds into the fade, instead; --burst ordered writes 40 keys
# whose effects tell their order (fixture keys that each change what the
# fixture panel shows, between a page change and back) and says whether the
# console printed each key's panel, in the order typed. --start K*382 stores cue 1 at
# 255, starts the console again and types the keys into the start's fade.
# nothing: K*250, a key that does nothing. --every MS writes one key (or
# byte) of the flood each MS ms instead (--every 23: about a key a frame;
# --every 1: a key a millisecond), --flood-seconds S keeps it going S s from
# the GO (--every 1 --flood-seconds 10: endless keys for 10 s), --busy N runs
# N busy loops meanwhile (one a core this script may use: 5 on cores 0-4).
# --end k999 ends the console after the runs by K*999 typed behind the flood
# in place of Ctrl-C. --stdin /dev/zero runs the start's fade (cue 1 stored
# at 255, as --start) with standard input that file, no keys typed, and
# Ctrl-C after it. --wrapper runs every console under a command, as
# --wrapper 'prlimit --rttime=50000:300000' (real-time threads that may take
# 50 ms of a core without a blocking call before SIGXCPU, 300 ms before
# SIGKILL).
# Each run reports the fade's duration, its packets, the longest level
# held in packets, the largest gap between two packets and the load average;
# then, under the flood, SIGINT and how soon the console ended through its
# own end. --compare plays the same fade without flood or burst before each
# run and says in how many runs the level was held no longer than there,
# plus one packet (--burst 1xK*195: COLOR, refused with its 800 ms tone).
# --beside-build JOBS measures beside a parallel build of the project: a
# scratch clone of this checkout built over and over with JOBS jobs and no
# compiler cache (three jobs a core: JOBS 24 on 8 cores), started 60 s
# before the first run and stopped at the end. --watch-cpus (on with
# --beside-build) keeps a probe on every CPU (tools/cpu_stalls.py): a level
# held longer than 2 packets, and a gap between packets over 50 ms, names each
# CPU that took no timer meanwhile, a held level also each CPU whose
# real-time wakes came 5 ms late or more (an ordinary task that kept it in
# the kernel), and the summary says how many of the runs past the plain fade
# held so. --trace-sched records the console's threads on the scheduler
# meanwhile (tools/sched_trace.py: perf, run as root) and says, for each level
# held longer than 2 packets, how the console's thread ran over it and what it
# waited behind for a CPU.
#
# Needs python3 (and perf for --trace-sched).
set -u -o pipefail

runs=3
flood=nul
more=()
beside_build=
root=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "measure: $*" >&2; }
. "$root/tools/measure-common.sh"
usage() {
  echo "usage: $0 [--runs N] [--flood nothing|nul|escapes|belts|esc|select|none] [--every MS] [--flood-seconds S]" \
    "[--busy N] [--end ctrl-c|k999] [--burst COUNTxKEYS] [--burst-at S] [--start KEYS] [--stdin FILE]" \
    "[--wrapper 'COMMAND ARGS'] [--compare] [--beside-build JOBS] [--watch-cpus] [--trace-sched] [--no-build | --run-dir DIR]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift ;;
    --flood) flood=$2; shift ;;
    --burst|--burst-at|--start|--every|--flood-seconds|--busy|--end|--stdin|--wrapper)
      [ $# -ge 2 ] || usage; more+=("$1" "$2"); shift ;;
    --compare|--watch-cpus|--trace-sched) more+=("$1") ;;
    --beside-build) [ $# -ge 2 ] && [ "$2" -gt 0 ] 2>/dev/null || usage; beside_build=$2; shift ;;
    *) measure_build_option "$@" || usage; shift $((taken - 1)) ;;
  esac
  shift
done
measure_prepare input-flood

# The parallel build, in a process group of its own (its id noted), so that
# its compilers end with it.
build_group=
stop_build() {
  [ -n "$build_group" ] || return 0
  kill -- "-$build_group" 2>/dev/null
  for _ in $(seq 50); do kill -0 -- "-$build_group" 2>/dev/null || break; sleep 0.1; done
  kill -KILL -- "-$build_group" 2>/dev/null
  build_group=
}
if [ -n "$beside_build" ]; then
  trap 'stop_build; stop_children; stop_all; rm -rf "$work"' EXIT
  git clone --quiet --shared "$root" "$work/clone" || { say "no scratch clone of $root"; exit 1; }
  say "a parallel build beside the console: $beside_build jobs, no compiler cache ($(nproc) cores)"
  setsid bash -c 'cd "$1" && while :; do
      CCACHE_DISABLE=1 make build-test JOBS="$2" >/dev/null 2>&1; rm -rf build; done' build "$work/clone" \
    "$beside_build" </dev/null &
  build_group=$!
  more+=(--watch-cpus)
  sleep 60
  say "load average with the build: $(cut -d' ' -f1-3 /proc/loadavg)"
fi
run_measurer "$root/tools/measure_input_flood.py" "$program" --runs "$runs" --flood "$flood" "${more[@]}"
