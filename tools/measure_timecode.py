#!/usr/bin/env python3
"""When the events of a timecode list reach the stage: the demo's list
(data/load.lst) played on the PC-TIMER and on the CDROM source, each event's
first change on sACN against its listed time. Started by
tools/measure-timecode.sh, which lays out the program directory.

The console runs headless, its keys from a pipe, its sACN to a receiver of
this script on a free loopback port. By keys, on the demo show:
  cue 1  fixture 1's INTENSITY (universe 1, address 14) at 255,
  cue 2  at 100,
  cue 3  at 0 (the look before each play), each with the point cue's 2 s fade-in;
  playback 1, programmed in cue 1: fixture 2's INTENSITY (address 30) at 255.
The list: C 1 1 at disc 00:02, S 1 1 1 at 00:04 (sequence A is empty: no
change on the stage), F 101 (playback 1 flashed 2.5 s) at 00:06.5, P 1 2 1 at
00:10, END at 00:14. Each play starts from 00:00:00:00 (Del at the start-time
prompt): on the PC timer the events come 2, 4, 6.5, 10 and 14 s after PLAY, on
the disc 0, 2, 4.5, 8 and 12 s after (00:00:00:00 is the start of track 1,
00:02), so C 1 1 is listed at the PLAY instant.

Each step waits for the console's sign that it was taken (its message line,
or the level on sACN). PLAY's instant is when the console took the PLAY key
(K*211, written with the DEL before it): the moment its "PRESS 'STOP' TO STOP
PLAYING..." line came; how long after the keys were written is said too. An
event's offset is its first sACN change (the packet's arrival) less its
listed time after PLAY: negative would be an event before its time. A cue's
first change is the first step of its 2 s fade, a flash's the jump to full.
Also said: when, after the console's "END OF PLAYING...", its terminal
printed the table editor's own "EDIT TIMECODE-TABLE (ESC=CANCEL)" (after the
0.4 s tone) and the timecode screen's "PROGRAM TIMECODE (ESC=CANCEL)" (the
table PLAY opened was never shown, so it closes at once).
Only the standard library (and tools/measure_console.py, tools/sacn_receiver.py).
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure_console as mc  # noqa: E402
import sacn_receiver  # noqa: E402

CUE_ADDRESS = 14  # fixture 1's INTENSITY, universe 1
FLASH_ADDRESS = 30  # fixture 2's INTENSITY: playback 1
# The demo list's events with a change on the stage: disc time (s), text, address.
EVENTS = [(2.0, "C 1 1", CUE_ADDRESS), (6.5, "F 101 00002.500", FLASH_ADDRESS), (10.0, "P 1 2 1", CUE_ADDRESS)]
LIST_END_S = 14.0
# Before a later event on an address, the address stands still this long (the fade before it has ended).
QUIET_BEFORE_S = 1.5
CD_START_S = 2.0  # 00:00:00:00 on the disc is the start of track 1

PLAY, DEL, ESC, MODE = "K*211", "K*204", "K*201", "K*215"
END_LINE = "MESSAGE: END OF PLAYING..."
TABLE_LINE = "MESSAGE: EDIT TIMECODE-TABLE (ESC=CANCEL)"
SCREEN_LINE = "MESSAGE: PROGRAM TIMECODE (ESC=CANCEL)"
PROMPT_LINE = "MESSAGE: EDIT TIME AND PRESS 'PLAY'..."
STOP_PROMPT_LINE = "MESSAGE: PRESS 'STOP' TO STOP PLAYING..."


say = mc.say


def program_show(console, receiver):
    """Cues 1-3 and playback 1 by keys; True when the stage follows them."""
    console.type("K*001")  # fixture 1 selected
    for cue, level in ((1, 255), (2, 100), (3, 0)):
        if not mc.store_cue(console, receiver, cue, level):
            return False
    console.press(mc.CLEAR * 2, "SELECT FIXTURES")  # CLEAR tapped twice: the programmer empty
    console.type("K*001")  # fixture 1 let go
    if not mc.go_to_cue(console, receiver, 1, 255):
        return False
    console.type("K*002")  # fixture 2 selected: only playback 1's flash lights it
    if not mc.store_playback_1(console, receiver, FLASH_ADDRESS):
        return False
    return (mc.set_intensity(console, receiver, FLASH_ADDRESS, 0) and mc.go_to_cue(console, receiver, 3, 0)
            and receiver.level(FLASH_ADDRESS) == 0)


def play(console, on_cd):
    """One play from 00:00:00:00: when DEL and PLAY were written and when the
    console took PLAY; None when the console did not start or end it."""
    # The timecode screen, and the table's PLAY asks for the start time.
    if not console.press(PLAY, PROMPT_LINE, 10):
        return None
    if not on_cd:
        # The screen took the disc as the source: cancel (the table closes),
        # close the screen, MODE once (CDROM -> PC-TIMER) opens it again.
        if not (console.press(ESC, SCREEN_LINE) and console.press(ESC, "MESSAGE:")
                and console.press(MODE, SCREEN_LINE) and console.press(PLAY, PROMPT_LINE, 10)):
            return None
    written = console.type(DEL + PLAY)  # 00:00:00:00, and PLAY
    played = console.wait_line(STOP_PROMPT_LINE, written, 10)
    if played is None or console.wait_line(END_LINE, played, LIST_END_S + 5) is None:
        return None
    if console.wait_line(SCREEN_LINE, played) is None:
        return None
    console.press(ESC, "MESSAGE:")  # the timecode screen closed
    console.type(ESC)
    return written, played


def offsets(receiver, played, on_cd, watched_from):
    """Each event's first change less its listed time after PLAY, in ms."""
    start = CD_START_S if on_cd else 0.0
    found = []
    watched = set()
    for disc_s, text, address in EVENTS:
        listed = played + disc_s - start
        # The first event on its address is watched from watched_from (the
        # keys written, the stage settled on cue 3), a later one from when the
        # change before it has ended.
        since = watched_from if address not in watched else listed - QUIET_BEFORE_S
        watched.add(address)
        t = receiver.first_change(address, since, listed + 1.0)
        found.append((text, None if t is None else (t - listed) * 1000))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program_dir")
    parser.add_argument("--plays", type=int, default=3)
    parser.add_argument("--children", help="a file to note each started process in (id and name, a line each)")
    args = parser.parse_args()
    mc.end_on_signals()
    children = mc.Children(args.children)
    receiver = sacn_receiver.UniverseRecord(1)
    console = mc.Console(args.program_dir, receiver.port, headless=True, midi=False)
    children.started(console.proc)
    try:
        # Started: its sACN out and the main screen's first message.
        if receiver.wait_level(CUE_ADDRESS, lambda v: True, 0, 60) is None:
            say("no sACN from the console:\n" + console.tail())
            return 1
        if console.wait_line("MESSAGE:", 0, 60) is None:
            say("the console showed no message:\n" + console.tail())
            return 1
        with open("/proc/loadavg") as f:
            load_before = f.read().split()[:3]
        say("storing cues 1-3 and playback 1 by keys")
        if not program_show(console, receiver):
            now = time.monotonic()
            say("the stage does not follow the stored cues (address 14 at %s, 30 at %s):\n%s" % (
                receiver.level(CUE_ADDRESS, now), receiver.level(FLASH_ADDRESS, now), console.tail()))
            return 1
        results = {False: [], True: []}
        returns_ms = []
        latencies_ms = []
        for on_cd in (False, True):
            for n in range(args.plays):
                settled = mc.go_to_cue(console, receiver, 3, 0)
                taken = play(console, on_cd) if settled is not None else None
                if taken is None:
                    say("the play did not start or end:\n" + console.tail())
                    return 1
                written, played = taken
                latencies_ms.append((played - written) * 1000)
                results[on_cd].append(offsets(receiver, played, on_cd, max(written, settled + 1e-6)))
                end_at = console.line_after(END_LINE, played)
                table_at = console.line_after(TABLE_LINE, end_at)
                screen_at = console.line_after(SCREEN_LINE, end_at)
                if table_at is not None and screen_at is not None:
                    returns_ms.append(((table_at - end_at) * 1000, (screen_at - table_at) * 1000))
        with open("/proc/loadavg") as f:
            load_after = f.read().split()[:3]
        say("load average before %s, after %s (%d cores)" % (" ".join(load_before), " ".join(load_after),
                                                              os.cpu_count()))
        worst_spread = 0.0
        early = 0
        for on_cd in (False, True):
            source = "CDROM" if on_cd else "PC-TIMER"
            say("%s, %d plays from 00:00:00:00; first sACN change less listed time (ms):" % (source, args.plays))
            for i, (_, text, _) in enumerate(EVENTS):
                values = [play_offsets[i][1] for play_offsets in results[on_cd]]
                listed = EVENTS[i][0] - (CD_START_S if on_cd else 0.0)
                shown = ", ".join("none" if v is None else "%+.1f" % v for v in values)
                seen = [v for v in values if v is not None]
                spread = max(seen) - min(seen) if len(seen) == len(values) else None
                if spread is not None:
                    worst_spread = max(worst_spread, spread)
                early += sum(1 for v in seen if v < 0)
                say("  %-16s at +%5.2f s after PLAY: %s%s" % (text, listed, shown,
                                                             "" if spread is None else " (spread %.1f ms)" % spread))
        say("largest spread %.1f ms; changes before their listed time: %d" % (worst_spread, early))
        say("PLAY taken (its \"PRESS 'STOP' TO STOP PLAYING...\") after the keys were written (ms): %s" %
            ", ".join("%.0f" % v for v in latencies_ms))
        if returns_ms:
            say("after \"END OF PLAYING...\", \"EDIT TIMECODE-TABLE (ESC=CANCEL)\" and then \"PROGRAM TIMECODE"
                " (ESC=CANCEL)\" (ms): %s" % ", ".join("%.0f + %.0f" % v for v in returns_ms))
        return 0
    finally:
        children.stop()


if __name__ == "__main__":
    sys.exit(main())
