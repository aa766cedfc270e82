#!/usr/bin/env python3
"""Standard input that never runs dry, headless: started by
tools/measure-input-flood.sh on a program directory of its own. This script
starts the console there, its keys through a pipe and its sACN to a
loopback receiver of its own, stores the README's two cues (fixture 1's
INTENSITY, address 14: cue 1 at 0, cue 2 at 255, fade-in 2 s) and then, for
each run: cue 1, and once the stage is dark cue 2 with a flood behind it on
the same pipe until the fade is over: bytes that queue no key (NULs,
escapes of no key or belt turns) or keys that keep coming (Esc, or
`yes 'K*143'`: SELECT FUNCTIONS, refused with a short tone). With --burst
COUNTxKEYS the run writes that many copies of the keys once instead, at
--burst-at seconds into the fade (K*143, or esc for the Esc key: 40xK*143,
20000xesc). With --start KEYS it measures the start's fade instead: cue 1
stored at 255, the console started again, and the keys (K*382, EVEN)
typed --burst-at seconds into the fade that the start runs to cue 1;
--stdin FILE runs the start's fade with the console's standard input that
file (/dev/zero: bytes without end that are no key), no keys typed.
--every MS writes one key of the flood each MS ms instead of as fast as
the console takes them (nothing: K*250, a key that does nothing);
--flood-seconds S keeps the flood going S s from the GO; --busy N runs N
busy loops through the runs.
--wrapper 'COMMAND ARGS' runs every console under that command (prlimit
with its limits, as `prlimit --rttime=50000:300000`). --end k999 ends the
console after the runs by K*999 in place of Ctrl-C.
It reports, from universe 1's packets of the
fade (its first change to its first packet at 255), the packets in it, the
longest level held in packets, the fade's duration, the largest gap
between two packets and the load average. With --compare each run plays the
fade first without flood or burst, and the summary says in how many runs the
level was held no longer than there plus one packet; with --watch-cpus a
probe on each CPU (cpu_stalls.py) names the CPUs that took no timer while a
level was held longer than 2 packets, or in a gap between packets over 50 ms,
and, for such a level, the CPUs whose real-time wakes came 5 ms late or more
(an ordinary task that kept the CPU in the kernel). With --trace-sched the
console's threads are recorded on the scheduler meanwhile (sched_trace.py,
perf), and after the runs each level held longer than 2 packets says how the
console's thread ran and waited for a CPU over it. After the last run,
with the flood (or a last burst) still going, it sends SIGINT and reports
how soon the console ended and its exit code.
"""
import argparse
import os
import signal
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cpu_stalls  # noqa: E402
import measure_console as mc  # noqa: E402
import sacn_receiver  # noqa: E402
import sched_trace  # noqa: E402

FLOODS = {
    "nothing": b"K*250" * 1024,  # a key that does nothing
    "nul": b"\0" * 4096,
    "escapes": b"\x1b[99~\x1b[5;9X\x1bO~" * 256,
    "belts": b"\x1b1\x1bq" * 1024,
    "esc": b"\x1b" * 4096,  # the Esc key without end
    "select": b"K*143\n" * 1024,  # yes 'K*143': SELECT FUNCTIONS and Enter without end
    "none": b"",  # the same runs without a flood, to compare
}


# What --every writes at a time: one key (or byte) of the flood.
FLOOD_UNITS = {"nothing": b"K*250", "nul": b"\0", "escapes": b"\x1b[99~", "belts": b"\x1b1", "esc": b"\x1b",
               "select": b"K*143\n", "none": b""}


# --burst ordered: 40 keys whose effects tell their order, typed on the cue
# screen (fixture 1 selected): BANK DOWN to the fixture page, fixture 1 out of
# the selection, then nine times fixture 2 (a spot) in and out and fixture 5
# (a wash) in and out, fixture 1 in again, and CUE back to the cue screen.
# Each fixture key changes what the fixture panel shows, which the console
# prints as it changes (SCREEN: ...): the lines say each key was taken, in
# the order typed.
SPOT, WASH, NONE = "GENERIC SPOT 16CH", "GENERIC WASH CMY", "NO FIXTURES SELECTED"
ORDERED_KEYS = "K*071K*001" + "K*002K*002K*005K*005" * 9 + "K*001" + mc.CUE
ORDERED_PANELS = [NONE] + [SPOT, NONE, WASH, NONE] * 9 + [SPOT]


def ordered_effects(console, since):
    """Whether the panel lines printed after `since` hold, one after the other, one line for each
    fixture key of the burst as typed; (ok, line)."""
    with console.lock:
        panels = [line[len("SCREEN: "):] for t, line in console.lines
                  if t >= since and line.startswith("SCREEN: ") and line[len("SCREEN: "):] in (SPOT, WASH, NONE)]
    n = len(ORDERED_PANELS)
    ok = any(panels[i:i + n] == ORDERED_PANELS for i in range(len(panels) - n + 1))
    return ok, "%d panel lines after the burst (%d fixture keys typed): %s" % (
        len(panels), n, "each key's in the order typed" if ok else "NOT AS TYPED: " + ", ".join(panels))


def burst_bytes(burst):
    """COUNTxKEYS as the bytes to write: esc stands for the Esc key."""
    count, _, keys = burst.partition("x")
    return (b"\x1b" if keys == "esc" else keys.encode()) * int(count)
INTENSITY = mc.INTENSITY_1
FADE_S = 2.0
# A real-time wake this late, by a CPU that did not stand, is named beside a
# held level: a frame's pass starts 3 ms before the frame, which the senders
# wait 7 ms past for at most.
SLOW_WAKE_MS = 5.0


class Flood:
    """Bytes written to the console's pipe as fast as it takes them, from a thread of its own;
    with every_ms, the chunk written once each every_ms instead (a key a millisecond)."""

    def __init__(self, console, chunk, every_ms=0.0):
        self.console, self.chunk, self.every_s = console, chunk, every_ms / 1000
        self.running = True
        self.written = 0
        self.thread = threading.Thread(target=self.run, daemon=True)
        if chunk:
            self.thread.start()

    def run(self):
        fd = self.console.proc.stdin.fileno()
        due = time.monotonic()
        while self.running:
            if self.every_s:
                due += self.every_s
                time.sleep(max(0.0, due - time.monotonic()))
            try:
                self.written += os.write(fd, self.chunk)
            except OSError:
                return  # the console has gone

    def stop(self):
        self.running = False


def write_at(console, started, at_s, keys):
    """The keys written at_s seconds after `started` (None: not written)."""
    if started is None or not keys:
        return
    time.sleep(max(0.0, started + at_s - time.monotonic()))
    console.type(keys.decode())


def fade_run(console, record, flood_bytes, burst=b"", burst_at=0.5, watch=None, every_ms=0.0, flood_s=0.0):
    """Cue 1 (dark), then cue 2 with the flood or the burst behind it; (result, line). The flood
    goes on until the fade is over, or flood_s from the GO where that is later."""
    console.type("K*001")
    if record.wait_level(INTENSITY, lambda v: v == 0, time.monotonic(), 5) is None:
        return None, "cue 1 did not darken the stage"
    time.sleep(0.5)
    go = console.type("K*002")
    flood = Flood(console, flood_bytes, every_ms)
    started = record.wait_level(INTENSITY, lambda v: v > 0, go, 5)
    write_at(console, started, burst_at, burst)
    ended = record.wait_level(INTENSITY, lambda v: v == 255, started, 30) if started is not None else None
    time.sleep(max(0.2, go + flood_s - time.monotonic()))
    flood.stop()
    if flood.thread.is_alive():
        flood.thread.join(2)
    if started is None or ended is None:
        return None, "cue 2 did not %s under the flood" % ("start" if started is None else "reach 255")
    return measure_fade(record, go, started, ended, flood.written, watch, console.proc.pid)


def measure_fade(record, go, started, ended, written, watch=None, pid=None):
    """The fade from its first change to its first packet at 255; (result, line). With a
    CpuStallWatch, a level held longer than 2 packets names the CPUs that stood meanwhile,
    and so does a gap between packets over 50 ms."""
    packets = record.since(go - 0.1, ended + 0.001)
    fade = [p for p in packets if p.at >= started]
    longest, run, held_at, held_span = 1, 1, 0.0, (started, started)
    for i, (a, b) in enumerate(zip(fade, fade[1:])):
        run = run + 1 if record.level_of(a, INTENSITY) == record.level_of(b, INTENSITY) else 1
        if run > longest:
            longest, held_at, held_span = run, b.at - started, (fade[i + 2 - run].at, b.at)
    gaps = [(b.at - a.at, a.at, b.at) for a, b in zip(fade, fade[1:])]
    gap, gap_from, gap_to = max(gaps, default=(0.0, started, started))
    # The frame that should have changed the level was due a frame after the
    # held level's first packet; a stall from a frame before it on counts.
    watched = watch is not None and longest > 2
    stalls = watch.stalls(held_span[0] - 0.03, held_span[1]) if watched else []
    slow = watch.slow_wakes(held_span[0] - 0.03, held_span[1]) if watched else []
    gap_stalls = watch.stalls(gap_from, gap_to) if watch is not None and gap > 0.05 else []
    result = {"held": longest, "duration": ended - started, "gap": gap * 1000, "stalls": stalls, "slow": slow,
              "pid": pid, "span": (held_span[0] - 0.03, held_span[1])}
    return result, ("fade %.3f s, %d packets, longest level held %d packets (%.2f s into it%s), largest sACN gap "
                    "%.1f ms%s, %.1f MB flooded, load %.1f" % (result["duration"], len(fade), result["held"], held_at,
                                                               meanwhile(stalls, slow), result["gap"],
                                                               meanwhile(gap_stalls), written / 1e6,
                                                               os.getloadavg()[0]))


def meanwhile(stalls, slow=()):
    said = ([cpu_stalls.describe(stalls)] if stalls else []) + ([cpu_stalls.describe_slow(slow)] if slow else [])
    return ("; meanwhile " + "; ".join(said)) if said else ""


def start_fade_run(args, record, keys):
    """Cue 1 stored at 255, the console started again, the keys typed into the start's fade; (result, line)."""
    stdin = open(args.stdin, "rb") if args.stdin else mc.subprocess.PIPE
    console = mc.Console(args.program_dir, record.port, headless=True, midi=False, wrapper=args.wrapper.split(),
                         stdin=stdin)
    if args.stdin:
        stdin.close()
    try:
        since = time.monotonic()
        if not console.started():
            return None, "the console showed no message:\n" + console.tail()
        started = record.wait_level(INTENSITY, lambda v: v > 0, since, 10)
        write_at(console, started, args.burst_at, keys)
        ended = record.wait_level(INTENSITY, lambda v: v == 255, started, 30) if started is not None else None
        if started is None or ended is None:
            return None, "the start's fade did not %s" % ("start" if started is None else "reach 255")
        result = measure_fade(record, started, started, ended, 0, pid=console.proc.pid)
        time.sleep(0.5)
        cpu = console.cpu_s() / (time.monotonic() - since)
        asked = time.monotonic()
        console.proc.send_signal(signal.SIGINT)
        code = console.proc.wait(20)
        return result[0], result[1] + "; its CPU %.1f %% of a core; Ctrl-C: ended %.2f s later, exit code %d" % (
            cpu * 100, time.monotonic() - asked, code)
    finally:
        console.end()


def new_console(args, record):
    """A console started on the show (None, said, when it showed no message)."""
    console = mc.Console(args.program_dir, record.port, headless=True, midi=False, wrapper=args.wrapper.split())
    if console.started():
        return console
    mc.say("the console showed no message:\n" + console.tail())
    console.end()
    return None


def start_trace(args):
    """The scheduler's record of the console's threads (None, said, where perf cannot make it)."""
    if not args.trace_sched:
        return None
    try:
        return sched_trace.SchedTrace(os.path.join(os.path.dirname(os.path.abspath(args.program_dir)), "sched.data"))
    except OSError as error:
        mc.say("no trace of the scheduler: %s" % error)
        return None


def say_traced(trace, runs):
    """How the console's thread ran over each level held longer than 2 packets; runs: (name, result)."""
    if trace is None:
        return
    trace.stop()
    for name, result in runs:
        if result["held"] > 2 and result["pid"] is not None:
            mc.say("%s, the level held %d packets: %s" % (name, result["held"], sched_trace.describe(
                trace.events, result["pid"], *result["span"])))


def end_trace(trace):
    if trace is not None and trace.proc.poll() is None:
        trace.proc.terminate()
        trace.proc.wait()


def measure_start(args, record):
    """The start's fade with the keys typed into it, --runs times."""
    console = new_console(args, record)
    if console is None:
        return 1
    try:
        console.press("K*001K*143K*143", "SELECT FIXTURES")
        if not mc.store_cue(console, record, 1, 255):
            mc.say("cue 1 was not stored:\n" + console.tail())
            return 1
        console.type("K*999")
        console.proc.wait(20)
    finally:
        console.end()
    results = []
    trace = start_trace(args)
    try:
        for n in range(args.runs):
            result, line = start_fade_run(args, record, args.start.encode())
            mc.say("run %d, the start's fade with %s: %s" % (
                n + 1, ("standard input " + args.stdin) if args.stdin else args.start, line))
            if result is None:
                return 1
            results.append(result)
        summarise(results)
        say_traced(trace, [("run %d" % (n + 1), r) for n, r in enumerate(results)])
        return 0
    finally:
        end_trace(trace)


def restart(args, record, console):
    """Ctrl-C to the console, then a new one on the same show at its cue screen (None: it showed nothing)."""
    console.proc.send_signal(signal.SIGINT)
    asked = time.monotonic()
    code = console.proc.wait(20)
    mc.say("Ctrl-C after the run: ended %.2f s later, exit code %d" % (time.monotonic() - asked, code))
    console.end()
    console = new_console(args, record)
    if console is None:
        return None
    console.press(mc.CUE, "")
    time.sleep(0.6)
    return console


def summarise_against_plain(results, plain):
    """In how many runs the level was held no longer than in the plain fade before it, plus one packet."""
    within = sum(1 for r, p in zip(results, plain) if r["held"] <= p["held"] + 1)
    mc.say("held no longer than the plain fade before it plus one packet: %d of %d runs (plain fades held %s, "
           "these %s)" % (within, len(results), ", ".join(str(p["held"]) for p in plain),
                          ", ".join(str(r["held"]) for r in results)))
    past = [r for r, p in zip(results, plain) if r["held"] > p["held"] + 1]
    if past:
        standing = sum(1 for r in past if r["stalls"])
        slow = sum(1 for r in past if r["slow"] and not r["stalls"])
        mc.say("of the %d past it, %d held their level while a CPU stood (no timer woke a thread there), %d while "
               "a CPU woke real-time threads %.0f ms late or more and none stood, %d with neither" %
               (len(past), standing, slow, SLOW_WAKE_MS, len(past) - standing - slow))


def summarise(results):
    held = max(r["held"] for r in results)
    gap = max(r["gap"] for r in results)
    durations = [r["duration"] for r in results]
    mc.say("longest level held: %d packets (at most 2: %s); largest gap %.1f ms (at most 100: %s); "
           "fades %s s" % (held, "yes" if held <= 2 else "NO", gap, "yes" if gap <= 100 else "NO",
                           ", ".join("%.3f" % d for d in durations)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("program_dir")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--flood", choices=sorted(FLOODS), default="nul")
    parser.add_argument("--burst", default="", help="COUNTxKEYS written once into each fade instead of a flood")
    parser.add_argument("--burst-at", type=float, default=0.5, help="seconds into the fade for the burst")
    parser.add_argument("--start", default="", help="keys typed into the start's fade (cue 1 stored at 255)")
    parser.add_argument("--every", type=float, default=0.0, help="one key of the flood each this many ms")
    parser.add_argument("--flood-seconds", type=float, default=0.0, help="the flood goes on this long from the GO")
    parser.add_argument("--busy", type=int, default=0, help="busy loops running through the runs")
    parser.add_argument("--stdin", default="", help="the start's fade with standard input this file, no keys")
    parser.add_argument("--wrapper", default="", help="a command every console runs under, its arguments first")
    parser.add_argument("--end", choices=("ctrl-c", "k999"), default="ctrl-c", help="how the console ends after the runs")
    parser.add_argument("--compare", action="store_true", help="the fade without flood or burst before each run")
    parser.add_argument("--watch-cpus", action="store_true",
                        help="a probe on each CPU names the CPUs that stood while a level was held")
    parser.add_argument("--trace-sched", action="store_true",
                        help="the console's threads recorded on the scheduler (perf), a held level described")
    args = parser.parse_args()
    mc.end_on_signals()
    record = sacn_receiver.UniverseRecord(1)
    if args.start or args.stdin:
        try:
            return measure_start(args, record)
        finally:
            record.listener.close()
    burst = ORDERED_KEYS.encode() if args.burst == "ordered" else burst_bytes(args.burst) if args.burst else b""
    flood_bytes = b"" if burst else FLOOD_UNITS[args.flood] if args.every else FLOODS[args.flood]
    what = ("a burst of " + args.burst) if burst else "the " + args.flood + " flood" + (
        " (one each %g ms)" % args.every if args.every else "")
    if args.busy:
        what += " beside %d busy loops" % args.busy
    console = new_console(args, record)
    if console is None:
        record.listener.close()
        return 1
    busy = [mc.subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(args.busy)]
    watch = cpu_stalls.CpuStallWatch(slow_ms=SLOW_WAKE_MS) if args.watch_cpus else None
    trace = start_trace(args)
    try:
        console.press("K*001K*143K*143", "SELECT FIXTURES")
        if not (mc.store_cue(console, record, 1, 0) and mc.store_cue(console, record, 2, 255)):
            mc.say("the cues were not stored:\n" + console.tail())
            return 1
        console.press(mc.CUE, "")
        time.sleep(0.6)
        results, plain = [], []
        for n in range(args.runs):
            if n and b"K*143" in flood_bytes + burst:
                # Every SELECT FUNCTIONS written is taken, each with its tone: the
                # pipe's backlog keeps the console busy for minutes after the
                # flood, so each further run has a console of its own.
                console = restart(args, record, console)
                if console is None:
                    return 1
            if args.compare:
                result, line = fade_run(console, record, b"", watch=watch)
                mc.say("run %d, the plain fade: %s" % (n + 1, line))
                if result is None:
                    return 1
                plain.append(result)
            typed_from = time.monotonic()
            result, line = fade_run(console, record, flood_bytes, burst, args.burst_at, watch, args.every,
                                    args.flood_seconds)
            if args.burst == "ordered" and result is not None:
                time.sleep(0.5)
                ok, said = ordered_effects(console, typed_from)
                line += "; " + said
                result["ordered"] = ok
            mc.say("run %d, %s: %s" % (n + 1, what, line))
            if result is None:
                return 1
            results.append(result)
        summarise(results)
        if args.burst == "ordered":
            mc.say("the burst's keys taken in order, each seen: %d of %d runs" % (
                sum(1 for r in results if r.get("ordered")), len(results)))
        if plain:
            summarise_against_plain(results, plain)
        say_traced(trace, [("run %d, the plain fade" % (n + 1), r) for n, r in enumerate(plain)] +
                   [("run %d, %s" % (n + 1, what), r) for n, r in enumerate(results)])
        flood = Flood(console, flood_bytes, args.every)
        if burst:
            console.type(burst.decode())
        time.sleep(1.0)
        how = "K*999" if args.end == "k999" else "Ctrl-C"
        asked = time.monotonic()
        if args.end == "k999":
            console.type("K*999")
        else:
            console.proc.send_signal(signal.SIGINT)
        try:
            code = console.proc.wait(20)
            mc.say("%s under %s: ended %.2f s later, exit code %d" % (how, what, time.monotonic() - asked, code))
        except Exception:  # noqa: BLE001 - the wait's timeout
            mc.say("%s under %s: still running 20 s later" % (how, what))
        flood.stop()
        return 0
    finally:
        if console is not None:  # a restart that failed has ended its console
            console.end()
        for loop in busy:
            loop.kill()
            loop.wait()
        if watch is not None:
            watch.stop()
        end_trace(trace)
        record.listener.close()


if __name__ == "__main__":
    sys.exit(main())
