#!/usr/bin/env python3
"""The disc's end inside cue 2's fade, on sACN. Started by
tools/measure-cd-end.sh, which lays out the program directory: a 5 s disc
and a CDROM list with C 1 2 at disc time 00005.300 (the disc ends 0.7 s
later, inside the cue's 2 s fade).

The console runs headless, its keys from a pipe, its sACN to a receiver of
this script on a free loopback port. By keys, on the demo show: cue 1 fixture
1's INTENSITY (universe 1, address 14) at 0, cue 2 at 255, each with the
point cue's 2 s fade-in. First two plain fades cue 1 -> cue 2 (the figures to
compare with), then each run: cue 1, PLAY from 00:00:00:00 (Del at the
start-time prompt), the list's C 1 2 starts the fade and "CD REACHED END..."
with its 2 s tone comes during it.

Per fade: the longest run of packets with one level inside the fade (0 < level
< 255), the longest gap between packets from its first step to full, and the
fade's length; for a run also when the console said "CD REACHED END..."
against the fade's first step, and the load average.
Only the standard library (and tools/measure_console.py, tools/sacn_receiver.py).
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure_console as mc  # noqa: E402
import sacn_receiver  # noqa: E402

ADDRESS = 14
PLAY, DEL, ESC = "K*211", "K*204", "K*201"


def say(text):
    print(text, flush=True)


def fade_figures(receiver, since, full):
    """(longest level held, longest gap ms, fade s, first step's time) of the fade after since."""
    lv = [(p.at, receiver.level_of(p, ADDRESS)) for p in receiver.since(since) if p.at <= full]
    first = next(i for i, (_, v) in enumerate(lv) if v > 0)
    last = next(i for i, (_, v) in enumerate(lv) if v == 255)
    gaps = [lv[i][0] - lv[i - 1][0] for i in range(first + 1, last + 1)] or [0.0]
    fade = [v for _, v in lv[first:last + 1] if 0 < v < 255]
    longest = run = 1
    for i in range(1, len(fade)):
        run = run + 1 if fade[i] == fade[i - 1] else 1
        longest = max(longest, run)
    return longest, max(gaps) * 1000, lv[last][0] - lv[first][0], lv[first][0]


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program_dir")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--children", help="a file to note each started process in (id and name, a line each)")
    args = parser.parse_args()
    mc.end_on_signals()
    children = mc.Children(args.children)
    receiver = sacn_receiver.UniverseRecord(1)
    console = mc.Console(args.program_dir, receiver.port, headless=True, midi=False)
    children.started(console.proc)
    try:
        if receiver.wait_level(ADDRESS, lambda v: True, 0, 60) is None or \
                console.wait_line("MESSAGE:", 0, 60) is None:
            say("the console did not start:\n" + console.tail())
            return 1
        console.type("K*001")
        for cue, level in ((1, 0), (2, 255)):
            if not mc.store_cue(console, receiver, cue, level):
                say("cue %d not stored:\n%s" % (cue, console.tail()))
                return 1
        console.press(mc.CLEAR * 2, "SELECT FIXTURES")
        console.type("K*001")
        for n in range(2):
            if mc.go_to_cue(console, receiver, 1, 0) is None:
                say("cue 1 not reached:\n" + console.tail())
                return 1
            time.sleep(0.5)
            typed = console.type(mc.CUE + "K*002" + mc.BANK_DOWN)
            full = receiver.wait_level(ADDRESS, lambda v: v == 255, typed, 10)
            if full is None:
                say("cue 2 never reached full:\n" + console.tail())
                return 1
            held, gap, fade_s, _ = fade_figures(receiver, typed, full)
            say("plain fade %d: longest level held %d packets, longest gap %.1f ms, fade %.3f s, load %s" %
                (n + 1, held, gap, fade_s, load_average()))
        for run in range(args.runs):
            if mc.go_to_cue(console, receiver, 1, 0) is None:
                say("cue 1 not reached:\n" + console.tail())
                return 1
            time.sleep(0.5)
            if not console.press(PLAY, "MESSAGE: EDIT TIME AND PRESS 'PLAY'...", 10):
                say("no start-time prompt:\n" + console.tail())
                return 1
            written = console.type(DEL + PLAY)
            played = console.wait_line("MESSAGE: PRESS 'STOP' TO STOP PLAYING...", written, 10) or written
            end = console.wait_line("MESSAGE: CD REACHED END...", played, 20)
            if end is None:
                say("the disc's end was never said:\n" + console.tail())
                return 1
            full = receiver.wait_level(ADDRESS, lambda v: v == 255, played, 15)
            if full is None:
                say("cue 2 never reached full:\n" + console.tail())
                return 1
            time.sleep(1.0)
            held, gap, fade_s, first = fade_figures(receiver, played, full)
            say("run %d: longest level held %d packets, longest gap %.1f ms, fade %.3f s, "
                "CD end %.3f s into the fade, load %s" % (run + 1, held, gap, fade_s, end - first, load_average()))
            console.press(ESC, "MESSAGE:")
            console.type(ESC)
            time.sleep(1.0)
        return 0
    finally:
        children.stop()


if __name__ == "__main__":
    sys.exit(main())
