#!/usr/bin/env python3
"""Long commands under the busy show, headless: started by
tools/measure-long-work.sh on a program directory of its own. This script
writes the list the demo loads at start (data/load.lst) as EVENTS events in
reverse time order, starts the console there (keys through a pipe, sACN to a
loopback receiver of its own), types the busy show (every head moving,
intensities pulsing: tools/busy-show-keys.txt) and then measures, from
universe 1's packets, the longest stretch without a change and the longest
run of equal packets in a row:

- at rest, the busy show alone, for comparison;
- PLAY (F9) on the list, which sorts it before its prompt "EDIT TIME AND
  PRESS 'PLAY'...", then Esc twice;
- SAVE held 1.1 s, 1 (internal), a show name and Enter, Enter to OPTIMIZE
  SHOWDATA, --saves times;
- Ctrl-C 20 ms after PLAY on a console of its own: how soon it ended.

With --delay-ms, every fsync and fdatasync of the console is made that much
longer by strace's fault injection (a slow disk), as in
tools/measure_slow_disk.py.
"""
import argparse
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure_console as mc  # noqa: E402
import sacn_receiver  # noqa: E402
from measure_slow_disk import end_console  # noqa: E402

FRAME_S = 0.023
PLAY = "\x1b[20~"  # F9
KEYS = {"ctrl+a": "\x01", "ctrl+e": "\x05", "Escape": "\x1b", "Return": "\n", "F1": "\x1bOP"}
SAVE = "\x17"  # Ctrl+W holds SAVE and lets it go


def write_list(program_dir, events):
    """The list the demo loads at start: PC-TIMER, 25 frames, the events in reverse time order."""
    data = os.path.join(program_dir, "data")
    name = next((f for f in os.listdir(data) if f.lower() == "load.lst"), "load.lst")
    lines = ["PC-TIMER", "25"]
    for i in range(events):
        lines.append("T %09.3f" % ((events - i) * 0.01))
        lines.append("M 1")
    with open(os.path.join(data, name), "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


def busy_show(console):
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "busy-show-keys.txt")) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            kind, what = line.split(" ", 1)
            console.type(KEYS[what] if kind == "key" else what)
            time.sleep(0.6)


def stillness(record, start, end):
    """The longest time without a change of universe 1 and the most equal packets in a row, start..end."""
    packets = record.since(start - 1.0, end)
    longest_s, equal, run = 0.0, 0, 0
    last_change = None
    for before, p in zip(packets, packets[1:]):
        if p.levels == before.levels:
            run += 1 if p.at >= start else 0
            equal = max(equal, run)
            continue
        run = 0
        if last_change is not None and p.at >= start:
            longest_s = max(longest_s, p.at - last_change)
        last_change = p.at
    return longest_s, equal


def report(what, record, start, end):
    longest_s, equal = stillness(record, start, end)
    frames = max(0, round(longest_s / FRAME_S) - 1)
    mc.say("%s: no change for %.0f ms (%d frames standing), %d equal packets in a row" %
           (what, longest_s * 1000, frames, equal))
    return frames


def ready(args, record, slow_disk=True):
    """The console started and the busy show typed; its disk slowed as --delay-ms says where slow_disk."""
    wrapper = []
    if slow_disk and args.delay_ms > 0:
        us = args.delay_ms * 1000
        wrapper = ["strace", "-f", "-qq", "-o", "/dev/null", "--seccomp-bpf", "-e", "trace=fsync,fdatasync",
                   "-e", "inject=fsync:delay_exit=%d" % us, "-e", "inject=fdatasync:delay_exit=%d" % us]
    console = mc.Console(args.program_dir, record.port, headless=True, midi=False, wrapper=wrapper)
    if not console.started(120):
        mc.say("the console showed no message:\n" + console.tail())
        console.end()
        return None
    busy_show(console)
    time.sleep(2.0)
    return console


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("program_dir")
    parser.add_argument("--events", type=int, default=200_000)
    parser.add_argument("--saves", type=int, default=3)
    parser.add_argument("--delay-ms", type=int, default=0, help="how much longer each fsync takes")
    args = parser.parse_args()
    mc.say("fsync and fdatasync %d ms longer, load %.1f" % (args.delay_ms, os.getloadavg()[0]))
    mc.end_on_signals()
    write_list(args.program_dir, args.events)
    record = sacn_receiver.UniverseRecord(1)
    console = ready(args, record)
    if console is None:
        return 1
    worst = []
    try:
        t = time.monotonic()
        time.sleep(3.0)
        report("at rest", record, t, time.monotonic())

        typed = console.type(PLAY)
        prompt = console.wait_line("EDIT TIME AND PRESS 'PLAY'", typed, 60)
        if prompt is None:
            mc.say("PLAY gave no prompt:\n" + console.tail())
            return 1
        mc.say("PLAY on %d events out of order: prompt %.3f s after the key" % (args.events, prompt - typed))
        time.sleep(1.0)
        worst.append(report("PLAY", record, typed, time.monotonic()))
        console.type("\x1b")
        console.wait_line("PLAYING CANCELLED", typed, 10)
        time.sleep(1.0)
        console.type("\x1b")
        time.sleep(1.0)

        for n in range(args.saves):
            console.type(SAVE)
            time.sleep(1.1)
            console.type(SAVE)
            time.sleep(0.3)
            console.type("1")
            time.sleep(0.5)
            console.type("\x7f" * 8 + "LONG%d\n" % n)
            asked = console.wait_line("OPTIMIZE SHOWDATA?", typed, 10)
            if asked is None:
                mc.say("the save asked nothing:\n" + console.tail())
                return 1
            typed = console.type("\n")
            if console.wait_line("SAVING TO INTERNAL DISK", typed, 30) is None:
                mc.say("the save did not save:\n" + console.tail())
                return 1
            # On a slow disk the save's commits take seconds more: it ends before the next.
            time.sleep(2.0 if args.delay_ms == 0 else 2.0 + args.delay_ms * 0.12)
            worst.append(report("SAVE %d with OPTIMIZE" % (n + 1), record, typed, time.monotonic()))
            time.sleep(1.0)
    finally:
        if args.delay_ms > 0:
            end_console(console)  # K*999: the console ends, and strace with it
        else:
            console.end()

    # Ctrl-C reaches the console itself, not strace.
    console = ready(args, record, slow_disk=False)
    if console is None:
        return 1
    try:
        console.type(PLAY)
        time.sleep(0.02)
        asked = time.monotonic()
        console.proc.send_signal(signal.SIGINT)
        code = console.proc.wait(30)
        mc.say("Ctrl-C 20 ms after PLAY: ended %.2f s later, exit code %d" % (time.monotonic() - asked, code))
    finally:
        console.end()
        record.listener.close()
    mc.say("most frames standing in a command: %d (at most 3: %s)" % (max(worst), "yes" if max(worst) <= 3 else "NO"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
