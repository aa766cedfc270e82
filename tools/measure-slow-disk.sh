#!/usr/bin/env bash
# Stores and saves inside a cue's fade on a slow disk, measured on the real
# program: every fsync and fdatasync of the console made 150 ms longer by
# strace's fault injection (and, with --slow-calls, the other calls named); the memory store, the point cue store, the
# sequence step store, SAVE without OPTIMIZE and its UPDATE, a group store
# and a cue's name, each started
# inside cue 2's 2 s fade (tools/measure_slow_disk.py says what each figure
# is).
#
#   tools/measure-slow-disk.sh [--runs N] [--delay-ms MS] [--lead S] [--only OP]... [--slow-calls CALLS] [--whole [--timeline] [--from-start | --preload]] [--trace-log FILE] [--no-build | --run-dir DIR]
#
#   --runs      runs of each operation (default 3)
#   --delay-ms  how much longer each fsync takes (default 150; 0: the machine's own disk, no strace)
#   --lead      seconds into the fade for the operation's last key (default 0.3)
#   --only      memory, pointcue, sequence, save, update, group, cuename or load (repeatable; default all);
#               with --whole save, update, load, backup or floppy (a SAVE to the floppy, a folder in the
#               program folder; never by default)
#   --slow-calls more calls made as much longer, by commas (e.g. write,openat,close,rename,unlink;
#               default none): every such call of the console's, a file's or not
#   --whole     the busy show instead of the fade, and SAVE, UPDATE, LOAD and LOAD BACKUP (internal) each
#               measured from its key to its last word (a LOAD's: the restarted show's first word)
#   --timeline  with --whole: each stand-still of 4 packets or more and each message line of a command
#   --from-start with --whole: strace from the console's start (its start slowed too, a few minutes), so that only the
#               slowed calls stop for strace: attached later, as by default with more calls slowed, every
#               call of every thread stops for it (a look at a file, a lock's wait), which no slow disk does
#   --preload   with --whole: no strace; a library preloaded into the console (tools/slow_disk_shim.c) makes
#               the calls longer in the thread that makes them, from the start (slowed too): strace, even from
#               the start, stops every call of a thread that has made none of the slowed calls (the DMX senders)
#   --trace-log strace's lines of the slowed calls, with the thread and the wall clock, into FILE; the
#               timeline gives the wall clock too
#
# Each operation of the fade also says how long after its key its wait was said, if it was.
#
# Every openat and close 150 ms slower (a stick, a share), the whole commands:
#   tools/measure-slow-disk.sh --whole --runs 1 --slow-calls openat,close
# A SAVE to the floppy on that disk, 4 runs:
#   tools/measure-slow-disk.sh --whole --runs 4 --only floppy --slow-calls openat,close,rename
# A memory store whose every call is 0.9 s longer:
#   tools/measure-slow-disk.sh --only memory --delay-ms 900 --slow-calls openat,close,rename
# Needs python3 and strace. About 40 s for storing the cues and 5 to 15 s a run.
set -u -o pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/measure-common.sh"
usage() { echo "usage: $0 [--runs N] [--delay-ms MS] [--lead S] [--only OP]... [--slow-calls CALLS] [--whole [--timeline] [--from-start | --preload]] [--trace-log FILE] [--no-build | --run-dir DIR]" >&2; exit 2; }
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs|--delay-ms|--lead|--only|--slow-calls|--trace-log) [ $# -ge 2 ] || usage; args+=("$1" "$2"); shift ;;
    --whole|--timeline|--from-start|--preload) args+=("$1") ;;
    *) measure_build_option "$@" || usage; shift $((taken - 1)) ;;
  esac
  shift
done

command -v strace >/dev/null || { say "strace is missing (apt-get install strace)"; exit 1; }
measure_prepare slow-disk
# The measuring script notes the console it starts in $children.
run_measurer "$root/tools/measure_slow_disk.py" "$program" --children "$children" "${args[@]}"
