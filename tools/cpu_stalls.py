#!/usr/bin/env python3
"""Stretches in which a CPU ran nothing that waited for a timer: a probe
process pinned to each CPU, at the lowest real-time priority where the system
grants it (the console's own level), sleeps 5 ms at a time and notes each
wake that came more than LATE ms late. A thread asleep on that CPU then, the
console's among them, could not run either: a late wake there is the
machine's, not the sleeper's. Seen beside a parallel build on a virtual
machine: a CPU that took no timer tick for about 100 ms now and then, its
wake late with the thread run as soon as woken.

    tools/cpu_stalls.py [--seconds S] [--late-ms MS]

alone watches every CPU for S seconds (default 60) and prints each stall and
a count; measuring scripts use CpuStallWatch to tell a level the console
held in such a stretch. Started by a watch, `--cpu N` is one probe: a line
"CPU START END" (monotonic seconds) on standard output for each late wake.
"""
import argparse
import ctypes
import os
import signal
import subprocess
import sys
import threading
import time

PROBE_SLEEP_S = 0.005
DEFAULT_LATE_MS = 30.0
DEFAULT_SLOW_MS = 5.0


def end_with_parent():
    """The probe ends with the process that started it, however that ends."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def probe(cpu, late_ms):
    end_with_parent()
    os.sched_setaffinity(0, {cpu})
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(os.sched_get_priority_min(os.SCHED_FIFO)))
    except OSError:
        pass  # as an ordinary process: its own waits for a core count too
    late_s = late_ms / 1000.0
    out = sys.stdout
    while True:
        before = time.monotonic()
        time.sleep(PROBE_SLEEP_S)
        woken = time.monotonic()
        if woken - before - PROBE_SLEEP_S > late_s:
            out.write("%d %.6f %.6f\n" % (cpu, before + PROBE_SLEEP_S, woken))
            out.flush()


class CpuStallWatch:
    """A probe on each CPU this process may run on; stalls() lists the wakes
    at least late_ms late that they noted, slow_wakes() (with slow_ms) the
    wakes at least slow_ms late that were no stall."""

    def __init__(self, late_ms=DEFAULT_LATE_MS, children=None, slow_ms=None):
        self.late_s = late_ms / 1000.0
        self.slow_s = min(slow_ms, late_ms) / 1000.0 if slow_ms is not None else self.late_s
        self.lock = threading.Lock()
        self.noted = []  # (cpu, start, end), monotonic seconds
        self.probes = []
        for cpu in sorted(os.sched_getaffinity(0)):
            proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--cpu", str(cpu),
                                     "--late-ms", str(self.slow_s * 1000.0)], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
            if children is not None:
                children.started(proc)
            self.probes.append(proc)
            threading.Thread(target=self.read, args=(proc,), daemon=True).start()

    def read(self, proc):
        for line in proc.stdout:
            cpu, start, end = line.split()
            with self.lock:
                self.noted.append((int(cpu), float(start), float(end)))

    def noted_over(self, start, end):
        with self.lock:
            return [s for s in self.noted if s[1] < end and s[2] > start]

    def stalls(self, start, end):
        """The stalls that overlap [start, end]."""
        return [s for s in self.noted_over(start, end) if s[2] - s[1] >= self.late_s]

    def slow_wakes(self, start, end):
        """The wakes in [start, end] that came at least slow_ms late, and were no stall."""
        return [s for s in self.noted_over(start, end) if s[2] - s[1] < self.late_s]

    def stop(self):
        for proc in self.probes:
            if proc.poll() is None:
                proc.terminate()
                proc.wait()


def describe(stalls):
    return ", ".join("CPU %d stood %.0f ms" % (cpu, (end - start) * 1000) for cpu, start, end in stalls)


def describe_slow(wakes):
    """Per CPU: how many wakes came late, how late, and their lateness in all."""
    parts = []
    for cpu in sorted({w[0] for w in wakes}):
        late = sorted((end - start) * 1000 for c, start, end in wakes if c == cpu)
        parts.append("CPU %d woke %d times %.0f to %.0f ms late (%.0f ms in all)" %
                     (cpu, len(late), late[0], late[-1], sum(late)))
    return ", ".join(parts)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cpu", type=int, help="one probe, on this CPU")
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--late-ms", type=float, default=DEFAULT_LATE_MS)
    args = parser.parse_args()
    if args.cpu is not None:
        probe(args.cpu, args.late_ms)
        return 0
    watch = CpuStallWatch(args.late_ms)
    started = time.monotonic()
    try:
        time.sleep(args.seconds)
    finally:
        watch.stop()
    stalls = watch.stalls(started, time.monotonic())
    for cpu, start, end in stalls:
        print("%.3f s: CPU %d stood %.1f ms" % (start - started, cpu, (end - start) * 1000))
    print("%d stalls over %.0f ms in %.0f s on %d CPUs" % (len(stalls), args.late_ms, args.seconds, len(watch.probes)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
