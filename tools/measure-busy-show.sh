#!/usr/bin/env bash
# The console's cost in a window and the steadiness of its DMX output, on the
# demo with a busy show: every head moving, intensities pulsing, a colour
# crossfade in a running sequence.
#
#   tools/measure-busy-show.sh [--seconds N] [--load] [--headless] [--idle] [--keys] [--calls] [--motion]
#                              [--midi] [--keep-log FILE] [--no-build | --run-dir DIR]
#
# It builds the run build (make build-run), copies the demo program directory
# to a folder of its own, starts the console there in a virtual X display
# (Xvfb) with its sACN going to a loopback receiver of this script, types the
# busy show's keys into the window (xdotool, 0.6 s between keys), lets it
# settle, and then measures for N seconds (default 60):
#   - CPU: user and system time of all the console's threads, as a share of
#     one core, with the busiest threads named;
#   - what a DMX frame period (23 ms) costs each thread: its time on a core
#     and how often it was woken (it slept and ran again) or put aside for
#     another (figures that do not follow the machine's load as the CPU
#     share does: compare builds by these);
#   - resident memory at the end (and its peak);
#   - sACN: frames a second per universe, the gaps between a universe's
#     packets (median, 99th percentile, largest) and how many gaps were longer
#     than one and a half DMX frame periods (a frame sent late or not at all).
# Before, it prints the time from the start to the first sACN packet.
#
#   --load      all cores busy with other work while it measures (one busy
#               loop a core, at the console's priority)
#   --headless  no window (BRAVINOX_HEADLESS=1): the keys go in through a pipe
#   --idle      no keys: the demo as it starts
#   --keys      while it measures, a key that does nothing about once a frame
#               (headless: K*250 on standard input; in a window: Shift)
#   --motion    also how smoothly the levels moved (tools/frame_motion.py on
#               every packet's levels): the frames in motion that stood still,
#               the freezes, and the fades with more than one still frame
#   --calls     then N seconds more with the system calls of each thread
#               traced (perf trace), printed a frame by kind; the tracing
#               slows the calls, so the CPU figures come from the phase before
#   --midi      MIDI time code (25 frames a second: 100 quarter frames a
#               second) played into the console's MIDI IN from before the
#               busy show's keys to the end, through a JACK server of the
#               script's own (dummy backend, without real-time scheduling)
#               and tools/midi_player.cpp; with BRAVINOX_MIDI=off set, the
#               server and the player run the same and the console opens no
#               ports (the same load, no MIDI in the console)
#   --keep-log FILE  the receiver's log (every packet's arrival and levels)
#               copied to FILE at the end, to look at beside a trace of the
#               scheduler (tools/sched_trace.py; the console's id is said
#               as it starts)
#   --no-build  measure the console binary as it is in build/run
#   --run-dir DIR  measure the console binary of another run build
#
# Needs Xvfb, xdotool and python3 (tools/install-deps.sh measure); --calls
# needs perf (Debian's linux-perf); --midi jackd, libjack's headers and a C++
# compiler.
set -u -o pipefail

seconds=60
load=0
headless=0
idle=0
keys=0
calls=0
motion=0
midi=0
keep_log=
build=1
root=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "measure: $*" >&2; }
. "$root/tools/measure-common.sh"

usage() {
  echo "usage: $0 [--seconds N] [--load] [--headless] [--idle] [--keys] [--calls] [--motion] [--midi]" \
    "[--keep-log FILE] [--no-build | --run-dir DIR]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift ;;
    --load) load=1 ;;
    --headless) headless=1 ;;
    --idle) idle=1 ;;
    --keys) keys=1 ;;
    --calls) calls=1 ;;
    --motion) motion=1 ;;
    --midi) midi=1 ;;
    --keep-log) [ $# -ge 2 ] || usage; keep_log=$2; shift ;;
    *) measure_build_option "$@" || usage; shift $((taken - 1)) ;;
  esac
  shift
done
if [ "$calls" = 1 ] && ! command -v perf >/dev/null; then say "--calls needs perf (linux-perf)"; exit 1; fi
measure_setup measure

# --- the sACN receiver (tools/sacn_receiver.py): every packet's arrival time and universe ---
receiver_log="$work/packets.txt"
python3 -u "$root/tools/sacn_receiver.py" "$receiver_log" --levels $((motion == 1 ? 512 : 0)) >"$work/receiver.port" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/receiver.port" ] && break; sleep 0.1; done
port=$(cat "$work/receiver.port")
[ -n "$port" ] || { say "the receiver did not start"; exit 1; }

# --- MIDI time code (--midi): a JACK server of this run's own and the player ---------------
midi_off=0
[ "${BRAVINOX_MIDI:-}" = off ] && midi_off=1
if [ "$midi" = 1 ]; then
  c++ -O2 -std=c++17 -o "$work/midi_player" "$root/tools/midi_player.cpp" -ljack -lpthread ||
    { say "the MIDI player did not compile"; exit 1; }
  export JACK_DEFAULT_SERVER="bravinox-busy-$$"
  export JACK_NO_AUDIO_RESERVATION=1
  jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 1024 >"$work/jackd.out" 2>&1 &
  pids+=($!)
  # Quarter frames of 00:00:00:00 on, at 25 frames a second, for as long as
  # the script can run (the player ends with the script).
  python3 - "$work/mtc.txt" <<'EOF_MTC'
import sys
with open(sys.argv[1], "w") as out:
    out.write("start now\n")
    quarter = 0.01  # 25 frames a second, four quarter frames a frame
    frame = 0
    for i in range(100 * 3600):
        if i % 8 == 0 and i > 0:
            frame += 2  # a full time code every eight quarter frames: two frames on
        f, s, m, h = frame % 25, frame // 25 % 60, frame // 1500 % 60, frame // 90000 % 24
        piece = i % 8
        value = [f & 15, f >> 4, s & 15, s >> 4, m & 15, m >> 4, h & 15, (h >> 4) | 2][piece]  # 2: 25 fps
        out.write("%.3f f1 %02x\n" % (1.0 + i * quarter, piece << 4 | value))
EOF_MTC
  mkfifo "$work/player.in"
  "$work/midi_player" <"$work/player.in" >"$work/player.out" 2>&1 &
  pids+=($!)
  exec 4>"$work/player.in"
  for _ in $(seq 100); do grep -q ready "$work/player.out" 2>/dev/null && break; sleep 0.1; done
  grep -q ready "$work/player.out" || { say "the MIDI player found no JACK server: $(tail -3 "$work/jackd.out")"; exit 1; }
fi

# --- the console ---------------------------------------------------------------------------
export BRAVINOX_SACN="127.0.0.1:$port"
export BRAVINOX_MACHINE="$program/machine.txt"
if [ "$headless" = 1 ]; then
  mkfifo "$work/keys"
  started=$(date +%s.%N)
  BRAVINOX_HEADLESS=1 "$program/bravinox" <"$work/keys" >"$work/console.out" 2>&1 &
  console=$!
  exec 3>"$work/keys"
else
  display_number=$((100 + RANDOM % 800))
  Xvfb ":$display_number" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.out" 2>&1 &
  pids+=($!)
  export DISPLAY=":$display_number"
  for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
  started=$(date +%s.%N)
  console_terminal "$work/console.out"
  "$program/bravinox" </dev/null >"$terminal" 2>&1 &
  console=$!
  window=$(xdotool search --sync --onlyvisible --name '^bravinox$' | head -1)
  [ -n "$window" ] || { say "no console window"; exit 1; }
fi
pids+=($console)
say "the console runs as process $console"

for _ in $(seq 300); do [ -s "$receiver_log" ] && break; sleep 0.01; done
first=$(head -1 "$receiver_log" | cut -d' ' -f1)
if [ -n "$first" ]; then
  say "$(python3 -c "print('start to the first sACN packet: %.2f s' % ($first - $started))")"
else
  say "no sACN packet within 3 s of the start"
fi
# The start-up, over once the console's main screen is up (an idle
# measurement must not count it).
if [ "$headless" = 1 ]; then
  console_ready "$work/console.out" || { say "the console showed no message: $(tail -3 "$work/console.out")"; exit 1; }
else
  console_ready "$work/console.out" window || { say "the console's main screen did not come"; exit 1; }
fi

if [ "$midi" = 1 ]; then
  if [ "$midi_off" = 1 ]; then
    say "BRAVINOX_MIDI=off: the time code plays to no port"
  else
    grep -q "MIDI on JACK" "$work/console.out" || { say "the console opened no JACK ports: $(grep MIDI "$work/console.out")"; exit 1; }
    echo "connect bravinox-in:midi" >&4
    for _ in $(seq 250); do grep -q "connected" "$work/player.out" && break; sleep 0.1; done
    grep -q "^connected" "$work/player.out" || { say "the MIDI player did not reach the console's port"; exit 1; }
  fi
  cat "$work/mtc.txt" >&4 &
  pids+=($!)
  say "MIDI time code playing"
fi

# A key of the busy show: "text" types text, "key NAME" presses a named key.
press() {
  if [ "$headless" = 1 ]; then
    case "$1" in
      key)
        case "$2" in
          ctrl+a) printf '\001' >&3 ;;
          ctrl+e) printf '\005' >&3 ;;
          Escape) printf '\033' >&3 ;;
          Return) printf '\n' >&3 ;;
          F1) printf '\033OP' >&3 ;;
        esac ;;
      *) printf '%s' "$2" >&3 ;;
    esac
  elif [ "$1" = key ]; then
    xdotool key --window "$window" "$2"
  else
    xdotool type --window "$window" --delay 20 "$2"
  fi
  sleep 0.6
}

if [ "$idle" = 0 ]; then
  say "typing the busy show"
  while read -r kind what; do
    [ -n "$kind" ] && press "$kind" "$what"
  done <<'EOF'
text K*076
text K*143K*143
key ctrl+a
text K*144
key ctrl+a
text K*001
text K*002
key Escape
text K*077
text K*005
text K*125
text K*183
text 200
key Return
text K*193
text 1
key Return
key ctrl+e
key F1
key F1
key ctrl+e
text K*125
text K*183
text 0
key Return
text K*126
text K*183
text 200
key Return
text K*193
text 2
key Return
key ctrl+e
key F1
key F1
key ctrl+e
key F1
text K*221
EOF
  sleep 2
fi

if [ "$load" = 1 ]; then
  for _ in $(seq "$(nproc)"); do
    sh -c 'while :; do :; done' &
    pids+=($!)
  done
  sleep 1
fi

# --- the measurement -------------------------------------------------------------------------
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Each thread: id, CPU ticks, ns on a core, sleeps (voluntary switches),
# times put aside (involuntary switches), name.
thread_ticks() {
  local t
  for t in /proc/"$console"/task/*; do
    echo "$(basename "$t") $(awk '{print $14 + $15}' "$t/stat" 2>/dev/null) $(cut -d' ' -f1 "$t/schedstat" 2>/dev/null)" \
      "$(awk '/^voluntary_ctxt_switches/ {v=$2} /^nonvoluntary_ctxt_switches/ {n=$2} END {print v+0, n+0}' "$t/status" 2>/dev/null)" \
      "$(cat "$t/comm" 2>/dev/null)"
  done
}
kill -0 "$console" 2>/dev/null || { say "the console ended early: $(tail -3 "$work/console.out")"; exit 1; }
# A key that does nothing (K*250 is no console key; Shift types nothing),
# about once a DMX frame.
if [ "$keys" = 1 ]; then
  if [ "$headless" = 1 ]; then
    type_idle_keys
  else
    xdotool key --window "$window" --delay 23 --repeat $(( seconds * 2000 / 23 + 200 )) shift &
  fi
  pids+=($!)
fi
say "measuring for $seconds s"
from=$(date +%s.%N)
cpu_from=$(ticks "$console")
thread_ticks >"$work/threads.from"
sleep "$seconds"
cpu_to=$(ticks "$console")
to=$(date +%s.%N)
thread_ticks >"$work/threads.to"
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$console/status")
hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$console/status")
# The system calls of each thread, traced for as long again.
: >"$work/calls.txt"
if [ "$calls" = 1 ]; then
  say "tracing the system calls for $seconds s"
  calls_from=$(date +%s.%N)
  perf trace -s -p "$console" -o "$work/calls.txt" -- sleep "$seconds" 2>"$work/perf.err" ||
    say "perf trace failed: $(tail -2 "$work/perf.err")"
  calls_to=$(date +%s.%N)
  echo "$calls_from $calls_to" >"$work/calls.span"
fi
[ -s "$work/calls.span" ] || echo "0 0" >"$work/calls.span"
python3 - "$receiver_log" "$from" "$to" "$cpu_from" "$cpu_to" "$(getconf CLK_TCK)" "$rss" "$hwm" \
  "$work/threads.from" "$work/threads.to" "$load" "$headless" "$idle" "$keys" "$work/calls.txt" \
  $(cat "$work/calls.span") <<'EOF'
import os, re, sys
(log, t0, t1, c0, c1, hz, rss, hwm, tf, tt, load, headless, idle, keys, calls_path,
 calls_t0, calls_t1) = sys.argv[1:]
t0, t1, c0, c1, hz = float(t0), float(t1), int(c0), int(c1), int(hz)
span = t1 - t0
period = 0.023  # the DMX frame period
mode = ("headless" if headless == "1" else "in a window") + (", idle" if idle == "1" else ", busy show")
mode += ", a key about once a frame" if keys == "1" else ""
mode += ", machine loaded" if load == "1" else ""
mode += (", MIDI time code played (BRAVINOX_MIDI=off)" if os.environ.get("BRAVINOX_MIDI") == "off"
         else ", MIDI time code in") if os.environ.get("JACK_DEFAULT_SERVER", "").startswith("bravinox-busy-") else ""
print("bravinox, %s, %.0f s" % (mode, span))
print("  CPU (all threads): %.1f %% of one core" % (100.0 * (c1 - c0) / hz / span))
def threads(path):
    out = {}
    for line in open(path):
        parts = line.split(None, 5)
        if len(parts) >= 6:
            out[parts[0]] = ([int(x) for x in parts[1:5]], parts[5].strip())
    return out
a, b = threads(tf), threads(tt)
def delta(t, i):
    return b[t][0][i] - (a[t][0][i] if t in a else 0)
busy = sorted(((delta(t, 0), b[t][1]) for t in b), reverse=True)
print("  busiest threads: " + ", ".join("%s %.1f %%" % (name, 100.0 * d / hz / span) for d, name in busy[:4]))
frames = span / period
print("  a frame (%d ms, %.0f frames): time on a core, wake-ups and times put aside, by thread:" % (period * 1000, frames))
rows = sorted(((delta(t, 1), delta(t, 2), delta(t, 3), b[t][1]) for t in b), reverse=True)
total = [0, 0, 0]
for ns, woken, aside, name in rows:
    total = [total[0] + ns, total[1] + woken, total[2] + aside]
    if ns == 0 and woken == 0 and aside == 0:
        continue
    print("    %-16s %7.1f us  %6.2f woken  %6.2f put aside" % (name, ns / 1000.0 / frames, woken / frames, aside / frames))
print("    %-16s %7.1f us  %6.2f woken  %6.2f put aside" % ("all", total[0] / 1000.0 / frames, total[1] / frames,
                                                            total[2] / frames))
print("  resident memory: %.1f MB (peak %.1f MB)" % (int(rss) / 1024, int(hwm) / 1024))
# perf trace -s: a header per thread ("name (tid), N events, ..."), then a row per call.
calls_span = float(calls_t1) - float(calls_t0)
if calls_span > 0 and os.path.getsize(calls_path) > 0:
    calls_frames = calls_span / period
    by_thread = {}
    name = None
    for line in open(calls_path):
        head = re.match(r"\s*(.+?) \((\d+)\), (\d+) events", line)
        if head:
            name = "%s %s" % (head.group(1), head.group(2))
            by_thread.setdefault(name, {})
            continue
        row = re.match(r"\s+([a-z_0-9]+)\s+(\d+)\s+(\d+)\s+[\d.]+", line)
        if row and name is not None and row.group(1) != "syscall":
            counts = by_thread[name]
            counts[row.group(1)] = counts.get(row.group(1), 0) + int(row.group(2))
    print("  system calls a frame, by thread and kind (traced %.0f s):" % calls_span)
    all_calls = 0
    for name in sorted(by_thread, key=lambda n: -sum(by_thread[n].values())):
        counts = by_thread[name]
        n = sum(counts.values())
        all_calls += n
        kinds = sorted(counts.items(), key=lambda kv: -kv[1])
        print("    %-22s %6.2f: %s" % (name, n / calls_frames,
                                       ", ".join("%s %.2f" % (k, v / calls_frames) for k, v in kinds if v / calls_frames >= 0.005)))
    print("    %-22s %6.2f" % ("all", all_calls / calls_frames))
arrivals = {}
for line in open(log):
    t, u = line.split()[:2]
    t = float(t)
    if t0 <= t <= t1:
        arrivals.setdefault(int(u), []).append(t)
for u in sorted(arrivals):
    times = arrivals[u]
    gaps = sorted((b - a) * 1000 for a, b in zip(times, times[1:]))
    if not gaps:
        print("  universe %d: %d packet(s)" % (u, len(times)))
        continue
    pick = lambda q: gaps[min(len(gaps) - 1, int(q * len(gaps)))]
    late = sum(1 for g in gaps if g > 1.5 * period * 1000)
    print("  universe %d: %.1f frames/s; gap median %.1f ms, 99th percentile %.1f ms, largest %.1f ms; "
          "%d gaps over 1.5 frame periods" % (u, len(times) / span, pick(0.5), pick(0.99), gaps[-1], late))
if not arrivals:
    print("  no sACN packets while measuring")
EOF
if [ "$motion" = 1 ]; then
  python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import frame_motion
print(frame_motion.report(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), "  levels"))' \
    "$root/tools" "$receiver_log" "$from" "$to"
fi
[ -z "$keep_log" ] || cp "$receiver_log" "$keep_log"
