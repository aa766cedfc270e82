#!/usr/bin/env python3
"""The README's cue 2 fade in a window while the X server is held: started by
tools/measure-display-hold.sh, which lays out the program directory, starts
the virtual display (DISPLAY) and the sACN receiver (tools/sacn_receiver.py,
logging universe 1's first 16 levels). This script starts the console in a
window on that display, its keys through a pipe, stores the two cues, plays
the fade with the hold in it as often as asked, reports each run and takes a
screenshot after the last.

The hold is XGrabServer on a connection of this script's own (libX11 through
ctypes): while it lasts the X server serves no other client, so whoever
draws on it or reads its events waits, as under a screenshot tool. With
--stop-server it is the X server stopped (SIGSTOP, then SIGCONT), as a
display whose machine or process stands: it serves nobody, its own
connections included. --end k999|ctrl-c ends the console under a hold
(after the runs, or in --start-hold in place of K*999) and says how soon it
ended and its exit code.
Only the standard library and libX11.
"""
import argparse
import ctypes
import ctypes.util
import os
import signal
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure_console as mc  # noqa: E402
from sacn_receiver import read_log  # noqa: E402

INTENSITY_ADDRESS = 14  # fixture 1 of the demo rig, universe 1
FADE_S = 2.0
HOLD_FROM_S = 0.5  # into the fade


def say(text):
    print(text, flush=True)


# --- the X server ---------------------------------------------------------------------------


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class XServer:
    """A connection of this script's own to the display: the hold and the screenshot."""

    Z_PIXMAP = 2
    ALL_PLANES = 0xFFFFFFFF

    def __init__(self, display, stop_pid=None):
        self.stop_pid = stop_pid  # hold by SIGSTOP of the server's process instead of a grab
        name = ctypes.util.find_library("X11") or "libX11.so.6"
        self.x = ctypes.CDLL(name)
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        for function in ("XGrabServer", "XUngrabServer"):
            getattr(self.x, function).argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XGetImage.restype = ctypes.POINTER(XImage)
        self.x.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.display = None
        end = time.time() + 15
        while self.display is None and time.time() < end:
            self.display = self.x.XOpenDisplay(display.encode()) or None
            if self.display is None:
                time.sleep(0.1)
        if self.display is None:
            raise RuntimeError("cannot open the display %s" % display)

    def grab(self):
        """The server held from now on (XGrabServer, or SIGSTOP); the time it was held."""
        if self.stop_pid is not None:
            os.kill(self.stop_pid, signal.SIGSTOP)
            return time.time()
        self.x.XGrabServer(self.display)
        self.x.XSync(self.display, 0)
        return time.time()

    def let_go(self):
        if self.stop_pid is not None:
            os.kill(self.stop_pid, signal.SIGCONT)
            return time.time()
        self.x.XUngrabServer(self.display)
        self.x.XSync(self.display, 0)
        return time.time()

    def hold(self, seconds):
        """The server held for that long; (held at, let go at), as the packets' times (the system clock)."""
        grabbed = self.grab()
        time.sleep(seconds)
        return grabbed, self.let_go()

    def screenshot(self, path):
        """The whole screen as a PNG."""
        width, height = self.x.XDisplayWidth(self.display, 0), self.x.XDisplayHeight(self.display, 0)
        image = self.x.XGetImage(self.display, self.x.XDefaultRootWindow(self.display), 0, 0, width, height,
                                 self.ALL_PLANES, self.Z_PIXMAP)
        if not image:
            raise RuntimeError("XGetImage failed")
        img = image.contents
        if img.bits_per_pixel != 32:
            raise RuntimeError("a screen of %d bits a pixel" % img.bits_per_pixel)
        raw = ctypes.string_at(img.data, img.bytes_per_line * img.height)
        rows = []
        for y in range(img.height):
            line = raw[y * img.bytes_per_line: y * img.bytes_per_line + 4 * img.width]
            rgb = bytearray(3 * img.width)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]  # BGRX, least significant first
            rows.append(b"\x00" + bytes(rgb))
        write_png(path, img.width, img.height, b"".join(rows))


def write_png(path, width, height, filtered_rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(filtered_rows, 6)))
        f.write(chunk(b"IEND", b""))


# --- the console and its stage --------------------------------------------------------------


class Stage:
    """Universe 1's packets as the receiver logged them."""

    def __init__(self, log):
        self.log = log

    def packets(self, since=None, until=None):
        return read_log(self.log, since, until).get(1, [])

    def level(self, packet):
        return packet.levels[INTENSITY_ADDRESS - 1]

    def wait_level(self, test, since, limit_s):
        """The time of the first packet after `since` whose level passes test."""
        end = time.time() + limit_s
        while time.time() < end:
            for packet in self.packets(since):
                if test(self.level(packet)):
                    return packet.at
            time.sleep(0.01)
        return None


class Console:
    def __init__(self, program_dir, sacn, note):
        env = dict(os.environ)
        env["BRAVINOX_SACN"] = sacn
        env["BRAVINOX_MACHINE"] = os.path.join(program_dir, "machine.txt")
        env.pop("BRAVINOX_HEADLESS", None)
        self.path = os.path.join(program_dir, "console.out")
        self.out = open(self.path, "w")
        self.proc = subprocess.Popen([os.path.join(program_dir, "bravinox")], stdin=subprocess.PIPE,
                                     stdout=self.out, stderr=subprocess.STDOUT, env=env, cwd=program_dir)
        if note:
            with open(note, "a") as f:
                f.write("%d bravinox\n" % self.proc.pid)

    def output(self):
        with open(self.path, errors="replace") as f:
            return f.read()

    def type(self, keys, settle_s=0.0):
        self.proc.stdin.write(keys.encode())
        self.proc.stdin.flush()
        if settle_s:
            time.sleep(settle_s)

    def end(self):
        mc.end_process(self.proc)


def store_cues(console):
    """The README's first day: cue 1 with fixture 1's INTENSITY at 0, cue 2 at
    255 (TO-MEM held, CUE, TO-MEM let go, the cue key, Enter for the point
    cue, Enter to store it; fade-in 2 s)."""
    console.type("K*001K*143K*143K*134K*183000\n", 0.6)
    for cue, value in (("1", None), ("2", "255")):
        if value:
            console.type("K*134K*183%s\n" % value, 0.6)
        console.type("\x0b", 0.3)  # Ctrl+K: TO-MEM held
        console.type("K*073", 0.3)
        console.type("\x0b", 1.0)
        console.type("K*00%s\n" % cue, 1.0)
        console.type("\n", 1.0)
    console.type("K*073", 0.6)  # the cue screen: the fixture keys go to cues


def measure_run(console, stage, server, hold_s):
    """Cue 1 (dark), then cue 2 with the hold in its fade; the report's lines."""
    console.type("K*001")
    if stage.wait_level(lambda v: v == 0, time.time() + 2.2, 8) is None:
        return None, ["cue 1 did not darken the stage"]
    time.sleep(0.5)
    go = time.time()
    console.type("K*002")
    started = stage.wait_level(lambda v: v > 0, go, 3)
    if started is None:
        return None, ["cue 2 did not start its fade"]
    time.sleep(max(0.0, started + HOLD_FROM_S - time.time()))
    grabbed, let_go = server.hold(hold_s)
    ended = stage.wait_level(lambda v: v == 255, started, 10)
    if ended is None:
        return None, ["cue 2 did not reach 255"]
    time.sleep(0.3)
    packets = stage.packets(go - 0.1, ended + 0.001)
    fade = [p for p in packets if p.at >= started]
    longest, run = 1, 1
    for a, b in zip(fade, fade[1:]):
        run = run + 1 if stage.level(a) == stage.level(b) else 1
        longest = max(longest, run)
    gaps = [(b.at - a.at) * 1000 for a, b in zip(packets, packets[1:]) if b.at >= started]
    result = {"held": longest, "duration": ended - started, "gap": max(gaps) if gaps else 0.0,
              "changes": sum(1 for a, b in zip(fade, fade[1:]) if stage.level(a) != stage.level(b))}
    lines = ["hold %.2f s from %.2f s into the fade (%.2f s after the GO's first change)" % (
                 let_go - grabbed, grabbed - started, grabbed - started),
             "longest level held: %d packets; the fade: %.3f s, %d changes; largest sACN gap: %.1f ms" % (
                 result["held"], result["duration"], result["changes"], result["gap"])]
    return result, lines


def verdict(results):
    held = max(r["held"] for r in results)
    durations = [r["duration"] for r in results]
    gap = max(r["gap"] for r in results)
    ok_held, ok_duration, ok_gap = held <= 3, all(abs(d - FADE_S) <= 0.15 for d in durations), gap < 50
    return [
        "longest level held, all runs: %d packets (at most 3: %s)" % (held, "yes" if ok_held else "NO"),
        "fade durations: %s s (2.0 s +- 0.15 s: %s)" % (", ".join("%.3f" % d for d in durations),
                                                        "yes" if ok_duration else "NO"),
        "largest sACN gap, all runs: %.1f ms (under 50 ms: %s)" % (gap, "yes" if ok_gap else "NO"),
    ], ok_held and ok_duration and ok_gap


def measure_start_hold(args, server, stage):
    """The X server held from before the console starts for --start-hold
    seconds; K*999 typed at --quit-at seconds after the start. Reports when
    the console ended, what it said, and universe 1's packets meanwhile."""
    grabbed = server.grab()
    console = Console(args.program, args.sacn, args.children)
    started = time.time()
    try:
        # Fixture 1's INTENSITY at full, typed once the console runs its
        # show (it has printed its displays, headless).
        level_typed = None
        while time.time() < started + args.quit_at and level_typed is None:
            if "DISPLAY 9:" in console.output():
                console.type("K*001K*143K*143K*134K*183255\n")
                level_typed = time.time()
            time.sleep(0.02)
        time.sleep(max(0.0, started + args.quit_at - time.time()))
        if args.end == "ctrl-c":
            console.proc.send_signal(signal.SIGINT)
        else:
            console.type("K*999")
        typed = time.time()
        end_limit = started + args.start_hold + 30
        while console.proc.poll() is None and time.time() < end_limit:
            if time.time() >= grabbed + args.start_hold:
                break
            time.sleep(0.005)
        ended = time.time() if console.proc.poll() is not None else None
        let_go = server.let_go()
        if ended is None:
            while console.proc.poll() is None and time.time() < end_limit:
                time.sleep(0.005)
            ended = time.time() if console.proc.poll() is not None else None
        time.sleep(0.3)
        packets = stage.packets(started, (ended or time.time()) + 0.001)
        first = packets[0].at - started if packets else None
        full = next((p.at for p in packets if stage.level(p) == 255), None)
        say("X server held (%s) from %.2f s before the start for %.2f s; %s %.2f s after the start" % (
            "stopped" if server.stop_pid is not None else "grabbed", started - grabbed, let_go - grabbed,
            "Ctrl-C (SIGINT) sent" if args.end == "ctrl-c" else "K*999 typed", typed - started))
        if ended is not None:
            say("ended %.2f s after the %s" % (ended - typed, "Ctrl-C" if args.end == "ctrl-c" else "K*999"))
        if ended is None:
            say("the console had not ended %.0f s after the start" % (time.time() - started))
        else:
            say("the console ended %.2f s after the start (exit code %s), %s the hold ended" % (
                ended - started, console.proc.returncode, "before" if ended < let_go else "after"))
        say("universe 1: %d packets from the start to the end, the first %s after the start" % (
            len(packets), "%.2f s" % first if first is not None else "never"))
        say("address 14 at full (typed %s): %s" % (
            "%.2f s after the start" % (level_typed - started) if level_typed is not None
            else "never: the console had not printed its displays by the quit", "%.2f s after the start, %s the hold ended" % (
                full - started, "before" if full < let_go else "after") if full is not None else "never"))
        for line in console.output().splitlines():
            if "answered" in line or "window" in line:
                say("  said: " + line)
        if full is None and level_typed is not None:
            say("the console's output:\n" + console.output()[-1500:])
        ok = ended is not None and ended - started <= 5.0 and ended < let_go and len(packets) > 0
        return 0 if ok else 3
    finally:
        if console.proc.poll() is None:
            console.end()


def end_under_hold(console, server, how, limit_s=10.0):
    """The server held, and 0.5 s into the hold the console ended by K*999 or
    Ctrl-C; the server let go once it has ended (or after limit_s). The line
    that says how soon it ended and its exit code; (line, ok)."""
    held = server.grab()
    try:
        time.sleep(0.5)
        asked = time.time()
        if how == "ctrl-c":
            console.proc.send_signal(signal.SIGINT)
        else:
            console.type("K*999")
        try:
            code = console.proc.wait(limit_s)
        except subprocess.TimeoutExpired:
            return "%s under the held display: still running %.0f s later" % (how, limit_s), False
        ended = time.time()
    finally:
        let_go = server.let_go()
    return ("%s %.2f s into the held display: ended %.2f s later, exit code %d, the display held %.2f s in all" % (
        "Ctrl-C (SIGINT)" if how == "ctrl-c" else "K*999", asked - held, ended - asked, code, let_go - held),
        code == 1 and ended - asked <= 1.5)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--sacn", required=True, help="where the console sends its sACN: ADDRESS:PORT")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--hold", type=float, default=1.0)
    parser.add_argument("--screenshot", required=True)
    parser.add_argument("--children")
    parser.add_argument("--start-hold", type=float, default=0.0)
    parser.add_argument("--quit-at", type=float, default=2.0)
    parser.add_argument("--stop-server", type=int, metavar="PID", help="hold by SIGSTOP of this X server process")
    parser.add_argument("--end", choices=("k999", "ctrl-c"), help="end the console under a hold so, and time it")
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda signum, _frame: sys.exit(128 + signum))

    server = XServer(os.environ["DISPLAY"], args.stop_server)
    stage = Stage(args.log)
    if args.start_hold > 0:
        return measure_start_hold(args, server, stage)
    console = Console(args.program, args.sacn, args.children)
    try:
        if stage.wait_level(lambda v: True, 0, 60) is None:
            say("no sACN from the console:\n" + console.output()[-2000:])
            return 1
        if "running headless" in console.output():
            say("the console found no window:\n" + console.output()[-2000:])
            return 1
        time.sleep(3)
        say("storing cue 1 (address 14 at 0) and cue 2 (at 255), fade-in 2 s")
        store_cues(console)
        results = []
        for run in range(1, args.runs + 1):
            result, lines = measure_run(console, stage, server, args.hold)
            say("run %d: %s" % (run, lines[0]))
            for line in lines[1:]:
                say("  " + line)
            if result is None:
                say(console.output()[-2000:])
                return 1
            results.append(result)
        time.sleep(0.5)
        server.screenshot(args.screenshot)
        lines, ok = verdict(results)
        for line in lines:
            say(line)
        say("screenshot after the last hold: %s" % args.screenshot)
        if args.end:
            line, ended_ok = end_under_hold(console, server, args.end)
            say(line)
            ok = ok and ended_ok
        return 0 if ok else 3
    finally:
        console.end()


if __name__ == "__main__":
    sys.exit(main())
