#!/usr/bin/env python3
"""The console's threads on the system's scheduler while a measurement runs:
SchedTrace records, with perf, every switch to or from a thread named
bravinox and every wake of one, on the monotonic clock (the clock the sACN
receiver stamps its packets with). After stop(), describe(tid, start, end)
says how the thread fared in that stretch: how long it ran on a CPU at each
priority it took the CPU at (98: the console's real-time level; 120: an
ordinary thread), its longest run, its longest sleep (the console asks for a
frame's at most: a longer one is a wake that its CPU's timer gave late), and
each wait for a CPU longer than a limit after it was woken or preempted,
with what that CPU ran meanwhile. A level held while the
thread ran real-time and waited behind an ordinary task (one that kept the
CPU in the kernel) or behind nothing that ran (the CPU stood) is the
machine's; a held level over long runs of the thread, or over runs as an
ordinary thread, is the console's own.

Needs perf and the right to trace the whole system (root, or
kernel.perf_event_paranoid at -1); SchedTrace raises OSError without them.

    tools/sched_trace.py DATA TID START END [--over-ms MS]

describes a thread from a recording made so (times in monotonic seconds).
"""
import argparse
import re
import shutil
import signal
import subprocess
import sys
import time

LINE = re.compile(r"^\s*\[(\d+)\]\s+([\d.]+):\s+sched:(\w+):\s+(.*)$")
SWITCH = re.compile(r"prev_comm=(.*?) prev_pid=(\d+) prev_prio=(\d+) prev_state=(\S+) ==> "
                    r"next_comm=(.*?) next_pid=(\d+) next_prio=(\d+)")
WAKEUP = re.compile(r"comm=(.*?) pid=(\d+) prio=(\d+) target_cpu=(\d+)")
DEFAULT_OVER_MS = 5.0


class SchedTrace:
    def __init__(self, path, children=None):
        if shutil.which("perf") is None:
            raise OSError("no perf on PATH")
        self.path = path
        self.events = None
        self.proc = subprocess.Popen(
            ["perf", "record", "-q", "-k", "CLOCK_MONOTONIC", "-a", "-o", path,
             "-e", "sched:sched_switch", "--filter", 'prev_comm == "bravinox" || next_comm == "bravinox"',
             "-e", "sched:sched_wakeup", "--filter", 'comm == "bravinox"'],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if children is not None:
            children.started(self.proc)
        time.sleep(1.0)  # perf has opened its events by then, or refused them
        if self.proc.poll() is not None:
            raise OSError("perf record ended: " + self.proc.stderr.read().decode(errors="replace").strip())

    def stop(self):
        """Ends the recording and reads it."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)
            self.proc.wait(60)
        self.events = read_events(self.path)


def read_events(path):
    """(time, cpu, event, fields) of a recording, in time order."""
    out = subprocess.run(["perf", "script", "-i", path, "-F", "cpu,time,event,trace"], capture_output=True,
                         text=True).stdout
    events = []
    for line in out.splitlines():
        m = LINE.match(line)
        if m is None:
            continue
        pattern = SWITCH if m.group(3) == "sched_switch" else WAKEUP if m.group(3) == "sched_wakeup" else None
        fields = pattern.search(m.group(4)) if pattern is not None else None
        if fields is not None:
            events.append((float(m.group(2)), int(m.group(1)), m.group(3), fields.groups()))
    events.sort(key=lambda e: e[0])
    return events


def thread_in(events, tid, start, end, over_ms=DEFAULT_OVER_MS):
    """The thread over [start, end]: ({priority at which it took the CPU: seconds on a CPU}, longest run in seconds,
    [(woken or preempted at, waited seconds, priority, what the CPU ran meanwhile)], (longest sleep in seconds,
    the CPU it slept on))."""
    tid = str(tid)
    on_cpu, longest, waits = {}, 0.0, []
    slept = None  # (time, cpu) it went to sleep
    longest_sleep = (0.0, None)
    since = None  # (time, priority) it became runnable
    ran = None  # (time, priority) it took a CPU
    for at, _cpu, kind, f in events:
        if at < start - 0.2:
            continue
        if at > end:
            break
        if kind == "sched_wakeup":
            if f[1] == tid:
                since = (at, f[2])
                if slept is not None and at > start and at - slept[0] > longest_sleep[0]:
                    longest_sleep = (at - slept[0], slept[1])
                slept = None
            continue
        prev_pid, prev_prio, prev_state, next_comm, next_pid = f[1], f[2], f[3], f[4], f[5]
        if prev_pid == tid:
            if ran is not None and at > start:
                took = at - max(ran[0], start)
                on_cpu[ran[1]] = on_cpu.get(ran[1], 0.0) + took
                longest = max(longest, at - ran[0])
            ran = None
            if prev_state.startswith("R"):
                since = (at, prev_prio)
            else:
                slept = (at, _cpu)
        if next_pid == tid:
            if since is not None and at > start and (at - since[0]) * 1000 >= over_ms:
                waits.append((since[0], at - since[0], since[1], "%s (priority %s)" % (f[0], prev_prio)))
            since = None
            ran = (at, f[6])
    return on_cpu, longest, waits, longest_sleep


def describe(events, tid, start, end, over_ms=DEFAULT_OVER_MS):
    on_cpu, longest, waits, longest_sleep = thread_in(events, tid, start, end, over_ms)
    if not on_cpu and not waits and longest_sleep[1] is None:
        return "thread %s: not seen" % tid
    ran = ", ".join("%.0f ms at priority %s" % (s * 1000, p) for p, s in sorted(on_cpu.items()))
    said = "thread %s ran %s, %.1f ms at most at a time" % (tid, ran or "not at all", longest * 1000)
    if longest_sleep[1] is not None:
        said += "; slept %.1f ms at most (on CPU %d)" % (longest_sleep[0] * 1000, longest_sleep[1])
    if waits:
        said += "; waited for a CPU %s" % ", ".join(
            "%.0f ms at priority %s behind %s" % (w * 1000, p, behind) for _, w, p, behind in waits)
    else:
        said += "; no wait for a CPU of %.0f ms or more" % over_ms
    return said


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("data")
    parser.add_argument("tid")
    parser.add_argument("start", type=float)
    parser.add_argument("end", type=float)
    parser.add_argument("--over-ms", type=float, default=DEFAULT_OVER_MS)
    args = parser.parse_args()
    print(describe(read_events(args.data), args.tid, args.start, args.end, args.over_ms))
    return 0


if __name__ == "__main__":
    sys.exit(main())
