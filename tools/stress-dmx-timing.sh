#!/usr/bin/env bash
# The steadiness of the console's DMX output under stress: the console runs
# the busy show in a window while keys storm in, MIDI floods its input, the
# window redraws and every other core runs a busy loop; a loopback receiver
# timestamps every sACN packet.
#
#   tools/stress-dmx-timing.sh [--seconds N] [--no-build] [--quiet-machine] [--without-real-time]
#
# It builds the run build (make build-run), copies the demo program directory
# to a folder of its own, starts a JACK server of its own (dummy backend,
# a server name of its own), Xvfb and the console, types the busy show, and
# then for N seconds (default 600):
#   - types a storm of harmless keys (fixture keys, SELECT FUNCTIONS, faders
#     by Ctrl+digit, Escape), a key every 15 ms;
#   - floods the console's MIDI input (notes and releases, about 400 messages
#     a second, from jack_midiseq);
#   - moves the pointer over the panel and resizes the window every few
#     seconds (redraws of parts and of the whole);
#   - keeps every core but one busy (one busy loop a core);
#   - runs a probe on every core beside the console, each pinned to its
#     core just above the sender's priority, waking every 5 ms, and notes on which
#     core each of the console's two sending threads runs (dmx-sender, which
#     sends at each due time, and dmx-backup, which sends 4 ms later a frame
#     the first has not sent): a gap during which a sending thread's core
#     stalled as long is a stall of that (virtual) core, not of the console
#     (the core of a virtual machine whose host runs something else stalls
#     so, with the thread on it, while the other cores go on).
# It prints, per universe: frames a second and the gaps between packets
# (median, 99th percentile, largest, over one and a half frame periods); then
# the same for the gaps while the universe was in motion, when the sender owed
# a frame (a universe whose levels stood for a change and its three still
# frames rests by the output rule until it changes, or a second), with those
# over 100 ms and the packets missing from the sequence numbers (sent but not
# received), each of the largest with the stalls of the sending threads' cores
# then and which thread sent the frame that ended it; how many frames each
# thread sent; the probes' largest stall and the time the machine's host took
# from it (steal, where the host tells it). Which thread sent a frame is told
# by when it came: the frames' usual moment in the 23 ms period is the first
# thread's, and the backup's is 4 ms later.
#
#   --quiet-machine      no busy loops
#   --without-real-time  the console without the right to real-time scheduling
#                        (as an ordinary user; run as root, it drops the right)
#   --no-build           the console binary as it is in build/run
#
# Needs Xvfb, xdotool, python3 and jackd2 (tools/install-deps.sh measure).
set -u -o pipefail

seconds=600
build=1
load=1
launch=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift ;;
    --no-build) build=0 ;;
    --quiet-machine) load=0 ;;
    --without-real-time)
      # No rtprio limit; as root, no CAP_SYS_NICE either.
      if [ "$(id -u)" = 0 ]; then launch=(setpriv --inh-caps -sys_nice --bounding-set -sys_nice); fi
      launch+=(prlimit --rtprio=0 --) ;;
    *) echo "usage: $0 [--seconds N] [--no-build] [--quiet-machine] [--without-real-time]" >&2; exit 2 ;;
  esac
  shift
done

root=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "stress: $*" >&2; }

. "$root/tools/measure-common.sh"
measure_setup stress
# Killed or interrupted, it still stops what it started and removes its
# work folder (the exit trap of measure_setup).
trap 'exit 143' TERM
trap 'exit 130' INT HUP

# --- the receiver (tools/sacn_receiver.py): arrival, universe, sequence number, levels' CRC ---
python3 -u "$root/tools/sacn_receiver.py" "$work/packets.txt" --levels 0 >"$work/receiver.port" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/receiver.port" ] && break; sleep 0.1; done
port=$(cat "$work/receiver.port")
[ -n "$port" ] || { say "the receiver did not start"; exit 1; }

# --- JACK, with a server name of this run's own --------------------------------------------
export JACK_DEFAULT_SERVER="bravinox-stress-$$"
jackd --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
jack_lsp >/dev/null 2>&1 || { say "the JACK server did not start: $(tail -2 "$work/jackd.out")"; exit 1; }

# --- the window and the console -----------------------------------------------------------------
display_number=$((100 + RANDOM % 800))
Xvfb ":$display_number" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.out" 2>&1 &
pids+=($!)
export DISPLAY=":$display_number"
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
export BRAVINOX_SACN="127.0.0.1:$port"
export BRAVINOX_MACHINE="$program/machine.txt"
"${launch[@]}" "$program/bravinox" </dev/null >"$work/console.out" 2>"$work/console.err" &
console=$!
pids+=($console)
window=$(xdotool search --sync --name '^bravinox$' | head -1)
[ -n "$window" ] || { say "no console window"; exit 1; }
sleep 5
grep -h "real-time\|MIDI" "$work/console.err" "$work/console.out" | sed 's/^/stress: console: /' >&2

say "typing the busy show"
while read -r kind what; do
  case "$kind" in ""|"#"*) continue ;; esac
  if [ "$kind" = key ]; then xdotool key --window "$window" "$what"; else xdotool type --window "$window" --delay 20 "$what"; fi
  sleep 0.6
done <"$root/tools/busy-show-keys.txt"
sleep 2

# --- the stress ------------------------------------------------------------------------------------
# MIDI: notes on and off into the console's input.
jack_midiseq flood 240 0 60 60 60 62 60 120 64 60 180 65 60 >"$work/midiseq.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do jack_lsp | grep -q '^flood:' && break; sleep 0.1; done
midi_in=$(jack_lsp | grep -m1 '^bravinox-in:')
flood_out=$(jack_lsp | grep -m1 '^flood:')
if [ -n "$midi_in" ] && [ -n "$flood_out" ] && jack_connect "$flood_out" "$midi_in"; then
  say "MIDI flood: $flood_out -> $midi_in"
else
  say "no MIDI flood (console port '${midi_in:-none}', flood port '${flood_out:-none}')"
fi

# Keys: a storm of harmless ones, a key every 15 ms.
(
  while :; do
    xdotool type --window "$window" --delay 15 "K*001K*002K*003K*143K*143K*004K*005" 2>/dev/null
    xdotool key --window "$window" --delay 15 ctrl+1 ctrl+2 ctrl+3 ctrl+shift+1 ctrl+shift+2 Escape 2>/dev/null
  done
) &
pids+=($!)

# Redraws: the pointer over the panel, and a new window size every 3 s.
(
  i=0
  while :; do
    for x in 100 400 700 1000 1300; do xdotool mousemove --window "$window" "$x" 600 2>/dev/null; sleep 0.05; done
    i=$((i + 1))
    if [ $((i % 12)) = 0 ]; then
      if [ $((i % 24)) = 0 ]; then xdotool windowsize "$window" 1600 1000; else xdotool windowsize "$window" 1200 760; fi
    fi
  done
) >/dev/null 2>&1 &
pids+=($!)

if [ "$load" = 1 ]; then
  for _ in $(seq $(( $(nproc) - 1 ))); do
    sh -c 'while :; do :; done' &
    pids+=($!)
  done
fi

# The probes: one a core, one real-time priority above the sender where the
# system allows it (so that neither the sender nor anything at its priority
# holds a probe back: a probe that stalls, stalls with its core), and a
# watcher of the core the sender runs on (each change, with its time).
probe=(python3 -u -)
if chrt -f 3 true 2>/dev/null; then probe=(chrt -f 3 python3 -u -); fi
"${probe[@]}" "$work/probe" "$console" <<'EOF' &
import os, sys, time
out, console = sys.argv[1], sys.argv[2]
parent = os.getpid()

def probe(core):
    os.sched_setaffinity(0, {core})
    with open("%s.%d" % (out, core), "w", buffering=1) as log:
        last = time.time()
        while os.getppid() == parent:
            time.sleep(0.005)
            now = time.time()
            if now - last > 0.02:
                log.write("%.6f %.1f\n" % (now, (now - last) * 1000))
            last = now

def watch():
    threads = {}
    for task in os.listdir("/proc/%s/task" % console):
        try:
            name = open("/proc/%s/task/%s/comm" % (console, task)).read().strip()
        except OSError:
            continue
        if name in ("dmx-sender", "dmx-backup"):
            threads[name] = "/proc/%s/task/%s/stat" % (console, task)
    if not threads:
        return
    with open(out + ".sender", "w", buffering=1) as log:
        cores = {}
        while os.getppid() == parent:
            for name, stat in threads.items():
                try:
                    core = int(open(stat).read().rsplit(")", 1)[1].split()[36])
                except (OSError, IndexError, ValueError):
                    return
                if cores.get(name) != core:
                    log.write("%.6f %s %d\n" % (time.time(), name, core))
                    cores[name] = core
            time.sleep(0.002)

for core in sorted(os.sched_getaffinity(0)):
    if os.fork() == 0:
        probe(core)
        os._exit(0)
if os.fork() == 0:
    watch()
    os._exit(0)
while True:
    time.sleep(3600)
EOF
pids+=($!)

steal() { awk '/^cpu / {print $9, $2 + $3 + $4 + $5 + $6 + $7 + $8 + $9}' /proc/stat; }
kill -0 "$console" 2>/dev/null || { say "the console ended early: $(tail -3 "$work/console.err")"; exit 1; }
say "stressing for $seconds s"
from=$(date +%s.%N)
steal_from=$(steal)
# In the background, so that a TERM ends the run at once rather than after it.
sleep "$seconds" &
pids+=($!)
wait $!
to=$(date +%s.%N)
steal_to=$(steal)
kill -0 "$console" 2>/dev/null || say "the console ended during the run: $(tail -3 "$work/console.err")"

python3 - "$work/packets.txt" "$work/probe" "$from" "$to" "$steal_from" "$steal_to" "$load" <<'EOF'
import bisect, glob, sys
log, probe, t0, t1, s0, s1, load = sys.argv[1:]
t0, t1 = float(t0), float(t1)
s0, s1 = [float(v) for v in s0.split()], [float(v) for v in s1.split()]
span = t1 - t0
print("bravinox under stress (keys, MIDI, redraws%s), %.0f s" % (", every other core busy" if load == "1" else "", span))
arrivals, last = {}, None
for line in open(log):
    t, u, q, levels = line.split()[:4]
    t = float(t)
    last = t
    if t0 <= t <= t1:
        arrivals.setdefault(int(u), []).append((t, int(q), levels))
# Per core, the probe's stalls (the time it woke, the length); the sender's core over time.
stalls = {}
for path in glob.glob(probe + ".[0-9]*"):
    core = int(path.rsplit(".", 1)[1])
    stalls[core] = [(float(t), float(ms)) for t, ms in (line.split() for line in open(path)) if t0 <= float(t) <= t1]
# Per sending thread, the cores it ran on over time.
moves = {}
for line in open(probe + ".sender") if glob.glob(probe + ".sender") else []:
    t, name, core = line.split()
    moves.setdefault(name, []).append((float(t), int(core)))
FIRST, BACKUP = "dmx-sender", "dmx-backup"

def core_of(name, at):
    track = moves.get(name, [])
    i = bisect.bisect_right(track, (at, 1 << 30)) - 1
    return track[i][1] if i >= 0 else None

def stalled(core, start, end):
    """The longest stall of a core's probe that overlaps start..end."""
    return max((ms for t, ms in stalls.get(core, []) if t - ms / 1000 <= end and t >= start), default=0)
period_ms = 23.0
backup_ms = 4.0  # the backup thread looks this long after each due time
still_frames = 3  # frames a universe repeats after its last change before it rests

# Which thread sent a frame, told by when it came in the period: the most
# frequent moment (0.1 ms steps) is the first thread's due time; a frame
# 3.5-7 ms after it came at the backup's moment.
def due_moment(packets):
    counts = {}
    for t, _, _ in packets:
        step = int((t * 1000 % period_ms) * 10)
        counts[step] = counts.get(step, 0) + 1
    return max(counts, key=counts.get) / 10.0 if counts else 0.0

def sent_by(at, moment):
    after = (at * 1000 - moment + 1) % period_ms - 1  # a frame up to 1 ms early is on time
    if after < backup_ms - 0.5:
        return "first"
    return "backup" if after < backup_ms + 3 else "late"
for u in sorted(arrivals):
    packets = arrivals[u]
    # Each gap with how many packets before it carried the same levels: after
    # a change and its still frames, the universe rests by the output rule
    # (once a second); a gap before that is the sender late.
    gaps, same = [], 1
    for i in range(1, len(packets)):
        a, b = packets[i - 1], packets[i]
        gaps.append(((b[0] - a[0]) * 1000, b[0], (b[1] - a[1]) % 256 - 1, same > still_frames))
        same = same + 1 if b[2] == a[2] else 1
    if not gaps:
        print("  universe %d: %d packet(s)" % (u, len(packets)))
        continue
    ordered = sorted(g[0] for g in gaps)
    moving = sorted(g[0] for g in gaps if not g[3])
    pick = lambda values, q: values[min(len(values) - 1, int(q * len(values)))] if values else 0
    late = sum(1 for g in ordered if g > 1.5 * period_ms)
    late_moving = sum(1 for g in moving if g > 1.5 * period_ms)
    missing = sum(g[2] for g in gaps if g[2] > 0)
    print("  universe %d: %.1f frames/s; all gaps: median %.1f ms, p99 %.1f ms, largest %.1f ms, %d over 1.5 frame periods"
          % (u, len(packets) / span, pick(ordered, 0.5), pick(ordered, 0.99), ordered[-1], late))
    print("    gaps while in motion (the sender owed a frame): p99 %.1f ms, largest %.1f ms, %d over 1.5 frame periods, "
          "%d over 100 ms; %d packets missing from the sequence"
          % (pick(moving, 0.99), moving[-1] if moving else 0, late_moving, sum(1 for g in moving if g > 100), missing))
    moment = due_moment(packets)
    by = {"first": 0, "backup": 0, "late": 0}
    for t, _, _ in packets:
        by[sent_by(t, moment)] += 1
    print("    sent at the first thread's moment %d, at the backup's (%.0f ms later) %d, later than both %d"
          % (by["first"], backup_ms, by["backup"], by["late"]))
    shown = 0
    for ms, at, lost, resting in sorted((g for g in gaps if not g[3]), reverse=True):
        if ms <= 1.5 * period_ms or (shown >= 3 and ms <= 100):
            break
        shown += 1
        start = at - ms / 1000
        cores, own = [], []
        for name, role in ((FIRST, "the first's"), (BACKUP, "the backup's")):
            core = core_of(name, start)
            if core is None:
                continue
            cores.append(core)
            own.append("%s core %d stalled %.0f ms" % (role, core, stalled(core, start, at)))
        others = max((stalled(c, start, at) for c in stalls if c not in cores), default=0)
        print("    in motion, a gap of %.1f ms at %.1f s%s; %s, the other cores at most %.0f ms; "
              "the frame after it came at the %s moment" %
              (ms, at - t0, " (%d packets missing)" % lost if lost > 0 else " (none missing: not sent)",
               ", ".join(own) if own else "the sending threads' cores not known", others,
               {"first": "first thread's", "backup": "backup's", "late": "neither thread's"}[sent_by(at, moment)]))
if not arrivals:
    print("  no sACN packets while stressed" +
          (" (the last one %.1f s before the stress began)" % (t0 - last) if last is not None and last < t0 else ""))
every = [(ms, c) for c in stalls for _, ms in stalls[c]]
worst = max(every, default=(0, None))
print("  probes (one a core, waking every 5 ms): %d wakes over 20 ms late, the largest stall %.0f ms%s; "
      "the sending threads changed cores %s times" % (len(every), worst[0], " (core %d)" % worst[1] if worst[1] is not None else "",
                                                      " and ".join(str(max(0, len(moves.get(n, [])) - 1)) for n in (FIRST, BACKUP))))
total = s1[1] - s0[1]
print("  time taken from this machine by its host (steal): %.2f %%" % (100.0 * (s1[0] - s0[0]) / total if total else 0))
EOF
