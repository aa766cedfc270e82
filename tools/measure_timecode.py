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

PLAY's instant is the moment the PLAY key (K*211) is written to the pipe. An
event's offset is its first sACN change (the packet's arrival) less its
listed time after PLAY: negative would be an event before its time. A cue's
first change is the first step of its 2 s fade, a flash's the jump to full.
Also said: when, after the console's "END OF PLAYING...", its terminal
printed the table editor's own "EDIT TIMECODE-TABLE (ESC=CANCEL)" (after the
0.4 s tone) and the timecode screen's "PROGRAM TIMECODE (ESC=CANCEL)" (the
table PLAY opened was never shown, so it closes at once).
Only the standard library.
"""
import argparse
import os
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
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


def say(text):
    print(text, flush=True)


class Console:
    """The console headless, each line of its terminal with the time it came."""

    def __init__(self, program_dir, sacn_port):
        env = dict(os.environ)
        env["BRAVINOX_SACN"] = "127.0.0.1:%d" % sacn_port
        env["BRAVINOX_HEADLESS"] = "1"
        env["BRAVINOX_MIDI"] = "off"
        env["BRAVINOX_MACHINE"] = os.path.join(program_dir, "machine.txt")
        self.proc = subprocess.Popen([os.path.join(program_dir, "bravinox")], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, cwd=program_dir)
        self.lock = threading.Lock()
        self.lines = []  # (time, line)
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for raw in self.proc.stdout:
            line = raw.decode(errors="replace").rstrip("\r\n")
            with self.lock:
                self.lines.append((time.monotonic(), line))

    def type(self, keys, settle_s=0.0):
        t = time.monotonic()
        self.proc.stdin.write(keys.encode())
        self.proc.stdin.flush()
        if settle_s:
            time.sleep(settle_s)
        return t

    def line_after(self, text, since):
        """The time of the first line after `since` that starts with text."""
        with self.lock:
            for t, line in self.lines:
                if t >= since and line.startswith(text):
                    return t
        return None

    def wait_line(self, text, since, limit_s=30):
        end = time.monotonic() + limit_s
        while time.monotonic() < end:
            t = self.line_after(text, since)
            if t is not None:
                return t
            time.sleep(0.01)
        return None

    def tail(self, n=40):
        with self.lock:
            return "\n".join(line for _, line in self.lines[-n:])

    def end(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def store_cue(console, cue, level):
    """Fixture 1 (selected) at the level, stored as the cue: TO-MEM held with
    CUE (Ctrl+K latches TO-MEM), the cue key and Enter, then Enter stores the
    point cue the editor offers (fade-in 2 s)."""
    console.type("K*134K*183%03d\n" % level, 0.6)
    console.type("\x0b", 0.3)
    console.type("K*073", 0.3)
    console.type("\x0b", 1.0)
    console.type("K*%03d\n" % cue, 1.0)
    console.type("\n", 1.0)


def go_to_cue(console, cue, settle_s):
    console.type("K*073", 0.3)
    console.type("K*%03d" % cue, 0.3)
    console.type("K*071", settle_s)  # BANK DOWN: the fixture page again


def program_show(console, receiver):
    """Cues 1-3 and playback 1 by keys; True when the stage follows them."""
    console.type("K*001", 0.6)
    for cue, level in ((1, 255), (2, 100), (3, 0)):
        store_cue(console, cue, level)
    console.type("K*141K*141", 0.6)  # CLEAR tapped twice: the programmer empty
    console.type("K*001", 0.6)  # fixture 1 let go
    go_to_cue(console, 1, 2.5)
    if receiver.level(CUE_ADDRESS, time.monotonic()) != 255:
        return False
    console.type("K*002K*134K*183255\n", 0.6)
    console.type("\x0b", 0.3)
    console.type("K*291", 0.3)  # PLAYBACK 1's flash key with TO-MEM: the programmer into playback 1
    console.type("\x0b", 1.0)
    console.type("\n", 1.0)  # the fade mode offered
    console.type("K*134K*183000\n", 0.6)  # fixture 2 back to 0: only the flash lights it
    go_to_cue(console, 3, 2.5)
    return receiver.level(CUE_ADDRESS, time.monotonic()) == 0 and receiver.level(FLASH_ADDRESS, time.monotonic()) == 0


def play(console, on_cd):
    """One play from 00:00:00:00; the time PLAY was written, None when the
    console did not start or end it."""
    since = time.monotonic()
    console.type(PLAY, 0.0)  # the timecode screen, and the table's PLAY asks for the start time
    if console.wait_line(PROMPT_LINE, since, 10) is None:
        return None
    time.sleep(0.5)
    if not on_cd:
        # The screen took the disc as the source: cancel, close the table, MODE once (CDROM -> PC-TIMER).
        console.type(ESC, 1.0)
        console.type(ESC, 1.0)
        console.type(MODE, 1.0)
        since = time.monotonic()
        console.type(PLAY, 0.0)
        if console.wait_line(PROMPT_LINE, since, 10) is None:
            return None
        time.sleep(0.5)
    console.type(DEL, 0.5)  # 00:00:00:00
    played = console.type(PLAY, 0.0)
    if console.wait_line(END_LINE, played, LIST_END_S + 5) is None:
        return None
    time.sleep(1.0)
    console.type(ESC, 1.0)  # the table
    console.type(ESC, 1.0)  # the timecode screen
    return played


def offsets(receiver, played, on_cd):
    """Each event's first change less its listed time after PLAY, in ms."""
    start = CD_START_S if on_cd else 0.0
    found = []
    watched = set()
    for disc_s, text, address in EVENTS:
        listed = played + disc_s - start
        # The first event on its address is watched from before PLAY, a later
        # one from when the change before it has ended.
        since = played - 0.5 if address not in watched else listed - QUIET_BEFORE_S
        watched.add(address)
        t = receiver.first_change(address, since, listed + 1.0)
        found.append((text, None if t is None else (t - listed) * 1000))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program_dir")
    parser.add_argument("--plays", type=int, default=3)
    args = parser.parse_args()

    def end_run(signum, _frame):
        raise SystemExit(128 + signum)

    signal.signal(signal.SIGTERM, end_run)
    signal.signal(signal.SIGHUP, end_run)
    receiver = sacn_receiver.UniverseRecord(1)
    console = Console(args.program_dir, receiver.port)
    try:
        end = time.monotonic() + 60
        while receiver.level(CUE_ADDRESS, time.monotonic()) is None and time.monotonic() < end:
            time.sleep(0.1)
        if receiver.level(CUE_ADDRESS, time.monotonic()) is None:
            say("no sACN from the console:\n" + console.tail())
            return 1
        time.sleep(2)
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
        for on_cd in (False, True):
            for n in range(args.plays):
                go_to_cue(console, 3, 2.5)
                played = play(console, on_cd)
                if played is None:
                    say("the play did not start or end:\n" + console.tail())
                    return 1
                results[on_cd].append(offsets(receiver, played, on_cd))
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
        if returns_ms:
            say("after \"END OF PLAYING...\", \"EDIT TIMECODE-TABLE (ESC=CANCEL)\" and then \"PROGRAM TIMECODE"
                " (ESC=CANCEL)\" (ms): %s" % ", ".join("%.0f + %.0f" % v for v in returns_ms))
        return 0
    finally:
        console.end()


if __name__ == "__main__":
    sys.exit(main())
