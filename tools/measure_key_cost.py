#!/usr/bin/env python3
"""What a piped key costs the console's thread, headless: started by
tools/measure-key-cost.sh on a program directory of its own. This script
starts the console there, its keys through a pipe and its sACN to a loopback
receiver of its own, measures the console's threads while it idles, and
then, for each run, writes N keys that do nothing (K*250) to the pipe as fast
as the console takes them. A run ends when the pipe is empty (the console
has read every key but the few it queued). It reports per run the keys a
second and, per key, the console's thread's time on a core (less what it
spends idle in as long) and that of all its threads; then the median of the
runs. Compare two builds by the per-key figures (--run-dir measures another
build's program directory).
"""
import argparse
import fcntl
import os
import statistics
import sys
import termios
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure_console as mc  # noqa: E402
import sacn_receiver  # noqa: E402

KEY = b"K*250"  # no console key: the console reads it and does nothing


def thread_ns(pid, tid):
    """A thread's time on a core so far, in nanoseconds (0 once it has gone)."""
    try:
        with open("/proc/%d/task/%d/schedstat" % (pid, tid)) as f:
            return int(f.read().split()[0])
    except OSError:
        return 0


def all_threads_ns(pid):
    try:
        tids = [int(t) for t in os.listdir("/proc/%d/task" % pid)]
    except OSError:
        return 0
    return sum(thread_ns(pid, t) for t in tids)


def unread(fd):
    """The bytes in the pipe that the console has not read yet."""
    return int.from_bytes(fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"), sys.byteorder)


def idle_rates(pid, seconds):
    """The console's thread's and all threads' time on a core a second, idle."""
    main0, all0, t0 = thread_ns(pid, pid), all_threads_ns(pid), time.monotonic()
    time.sleep(seconds)
    wall = time.monotonic() - t0
    return (thread_ns(pid, pid) - main0) / wall, (all_threads_ns(pid) - all0) / wall


def burst(console, keys, idle_main, idle_all):
    """One run of `keys` keys; a line and the console's thread's ns a key."""
    pid = console.proc.pid
    fd = console.proc.stdin.fileno()
    data = KEY * keys
    main0, all0, t0 = thread_ns(pid, pid), all_threads_ns(pid), time.monotonic()
    written = 0
    while written < len(data):
        written += os.write(fd, data[written:written + 65536])
    while unread(fd) > 0 and console.proc.poll() is None:
        time.sleep(0.0005)
    wall = time.monotonic() - t0
    main = (thread_ns(pid, pid) - main0 - idle_main * wall) / keys
    every = (all_threads_ns(pid) - all0 - idle_all * wall) / keys
    return main, "%d keys in %.3f s (%.0f a second): the console's thread %.2f us a key, all threads %.2f us a key" % (
        keys, wall, keys / wall, main / 1000, every / 1000)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("program_dir")
    parser.add_argument("--keys", type=int, default=40000)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    mc.end_on_signals()
    record = sacn_receiver.UniverseRecord(1)
    console = mc.Console(args.program_dir, record.port, headless=True, midi=False)
    try:
        if not console.started():
            mc.say("the console showed no message:\n" + console.tail())
            return 1
        time.sleep(1.0)
        idle_main, idle_all = idle_rates(console.proc.pid, 2.0)
        mc.say("idle: the console's thread %.2f ms a second on a core, all threads %.2f ms" % (
            idle_main / 1e6, idle_all / 1e6))
        per_key = []
        for n in range(args.runs):
            cost, line = burst(console, args.keys, idle_main, idle_all)
            if console.proc.poll() is not None:
                mc.say("the console ended during run %d (exit code %d)" % (n + 1, console.proc.returncode))
                return 1
            mc.say("run %d: %s" % (n + 1, line))
            per_key.append(cost)
            time.sleep(0.5)
        mc.say("median: the console's thread %.2f us a key (runs %s); load average %s" % (
            statistics.median(per_key) / 1000, ", ".join("%.2f" % (c / 1000) for c in per_key),
            " ".join(open("/proc/loadavg").read().split()[:3])))
        return 0
    finally:
        console.end()
        record.listener.close()


if __name__ == "__main__":
    sys.exit(main())
