#!/usr/bin/env python3
"""How fast the console takes its input: MIDI through a JACK peer, keys
through a pipe, both seen on sACN. Started by tools/measure-input.sh, which
lays out the program directory; this script starts the rest:

  - a JACK server of its own (dummy backend, a server name of its own) and a
    JACK client (libjack through ctypes) that plays into the console's MIDI IN;
  - a sACN receiver on a free loopback port that timestamps every packet;
  - the console (headless, or in Xvfb with --window), its keys from a pipe.

It stores two cues (fixture 1 at 0 and at full, fade-in 2 s), then measures:
  go-burst   an MSC GO right after a burst of 2,000 notes: GO played to the
             first sACN frame of the cue's fade;
  flood      1,000 messages a second (notes and MIDI time code quarter frames)
             for N seconds: sACN frame gaps before and during, then a GO's delay;
  clock      MIDI clock at 300 bpm for N seconds (the card counts it; nothing
             shows on sACN unless a playback learned the clock);
  keys       10,000 value-setting keys piped at once: time until the last value
             shows on sACN;
  latency    key to DMX and MIDI (GO) to DMX: from the write to the first sACN
             frame that shows it, median of many;
  cpu        the console's CPU (all threads, /proc) while idle and while a GO
             fades, as a share of one core.
Only the standard library; needs jackd and libjack (and Xvfb for --window).
"""
import argparse
import ctypes
import os
import random
import select
import signal
import socket
import statistics
import struct
import subprocess
import sys
import threading
import time

INTENSITY_ADDRESS = 14  # fixture 1 of the demo rig, universe 1


def say(text):
    print(text, flush=True)


# --- sACN --------------------------------------------------------------------------------


class Receiver:
    """Every universe-1 packet: its arrival time and fixture 1's intensity."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
        self.sock.bind(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        self.lock = threading.Lock()
        self.packets = []  # (time, level)
        self.level = None
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        while True:
            data = self.sock.recv(1024)
            now = time.monotonic()
            if len(data) < 126 + 512 or data[112] & 0x40:
                continue
            if (data[113] << 8 | data[114]) != 1:
                continue
            level = data[126 + INTENSITY_ADDRESS - 1]
            with self.lock:
                self.packets.append((now, level))
                self.level = level

    def since(self, t0):
        with self.lock:
            return [p for p in self.packets if p[0] >= t0]

    def wait_level(self, test, since, limit_s):
        """The time of the first packet after `since` whose level passes test."""
        end = time.monotonic() + limit_s
        seen = 0
        while time.monotonic() < end:
            with self.lock:
                fresh = self.packets[seen:]
                seen = len(self.packets)
            for t, level in fresh:
                if t >= since and test(level):
                    return t
            time.sleep(0.001)
        return None


def gaps_ms(packets):
    times = [t for t, _ in packets]
    return [(b - a) * 1000 for a, b in zip(times, times[1:])]


def describe_gaps(packets):
    g = gaps_ms(packets)
    if len(g) < 10:
        return "too few frames"
    g.sort()
    return "%d frames, gap median %.1f ms, p99 %.1f ms, largest %.1f ms, over 34.5 ms: %d" % (
        len(packets), statistics.median(g), g[int(len(g) * 0.99)], g[-1], sum(1 for x in g if x > 34.5))


# --- JACK --------------------------------------------------------------------------------


class JackPlayer:
    """A JACK client whose MIDI output plays scheduled messages into the console."""

    PROCESS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_uint32, ctypes.c_void_p)
    PER_CYCLE = 64  # messages written into one period at most

    def __init__(self):
        jack = ctypes.CDLL("libjack.so.0")
        jack.jack_client_open.restype = ctypes.c_void_p
        jack.jack_client_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
        jack.jack_port_register.restype = ctypes.c_void_p
        jack.jack_port_register.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulong,
                                            ctypes.c_ulong]
        jack.jack_port_get_buffer.restype = ctypes.c_void_p
        jack.jack_port_get_buffer.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
        jack.jack_midi_clear_buffer.argtypes = [ctypes.c_void_p]
        jack.jack_midi_event_write.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_char_p, ctypes.c_size_t]
        jack.jack_set_process_callback.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
        jack.jack_activate.argtypes = [ctypes.c_void_p]
        jack.jack_connect.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
        jack.jack_deactivate.argtypes = [ctypes.c_void_p]
        jack.jack_client_close.argtypes = [ctypes.c_void_p]
        self.jack = jack
        status = ctypes.c_int(0)
        self.client = jack.jack_client_open(b"measure", 1, ctypes.byref(status))  # JackNoStartServer
        if not self.client:
            raise RuntimeError("no JACK client")
        self.port = jack.jack_port_register(self.client, b"out", b"8 bit raw midi", 2, 0)  # JackPortIsOutput
        self.lock = threading.Lock()
        self.queue = []  # (due, bytes, tag), in order
        self.at = 0
        self.played = {}  # tag: time the message went into a period
        self.callback = self.PROCESS(self.process)
        jack.jack_set_process_callback(self.client, ctypes.cast(self.callback, ctypes.c_void_p), None)
        if jack.jack_activate(self.client) != 0:
            raise RuntimeError("JACK client not activated")

    def connect(self, port):
        end = time.monotonic() + 20
        while time.monotonic() < end:
            if self.jack.jack_connect(self.client, b"measure:out", port.encode()) in (0, 17):  # 17: EEXIST
                return True
            time.sleep(0.2)
        return False

    def process(self, frames, _):
        buffer = self.jack.jack_port_get_buffer(self.port, frames)
        self.jack.jack_midi_clear_buffer(buffer)
        now = time.monotonic()
        with self.lock:
            written = 0
            while self.at < len(self.queue) and self.queue[self.at][0] <= now and written < self.PER_CYCLE:
                _, data, tag = self.queue[self.at]
                if self.jack.jack_midi_event_write(buffer, 0, bytes(data), len(data)) != 0:
                    break
                if tag is not None:
                    self.played[tag] = now
                self.at += 1
                written += 1
        return 0

    def schedule(self, messages):
        """messages: (due, bytes, tag) in time order; played after those queued."""
        with self.lock:
            self.queue = self.queue[self.at:] + list(messages)
            self.at = 0

    def drained(self):
        with self.lock:
            return self.at >= len(self.queue)

    def wait_drained(self, limit_s=120):
        end = time.monotonic() + limit_s
        while not self.drained() and time.monotonic() < end:
            time.sleep(0.005)

    def close(self):
        self.jack.jack_deactivate(self.client)
        self.jack.jack_client_close(self.client)


def go(cue):
    return bytes([0xF0, 0x7F, 0x01, 0x02, 0x01, 0x01, ord(str(cue)), 0xF7])


# --- the console -------------------------------------------------------------------------


class Console:
    def __init__(self, program_dir, sacn_port, window):
        env = dict(os.environ)
        env["BRAVINOX_SACN"] = "127.0.0.1:%d" % sacn_port
        env["BRAVINOX_MACHINE"] = os.path.join(program_dir, "machine.txt")
        if not window:
            env["BRAVINOX_HEADLESS"] = "1"
        self.out = open(os.path.join(program_dir, "console.out"), "w")
        self.proc = subprocess.Popen([os.path.join(program_dir, "bravinox")], stdin=subprocess.PIPE,
                                     stdout=self.out, stderr=subprocess.STDOUT, env=env, cwd=program_dir)
        self.path = os.path.join(program_dir, "console.out")

    def output(self):
        with open(self.path, errors="replace") as f:
            return f.read()

    def wait_output(self, text, limit_s=60):
        end = time.monotonic() + limit_s
        while time.monotonic() < end:
            if text in self.output():
                return True
            time.sleep(0.1)
        return False

    def type(self, keys, settle_s=0.0):
        self.proc.stdin.write(keys.encode())
        self.proc.stdin.flush()
        t = time.monotonic()
        if settle_s:
            time.sleep(settle_s)
        return t

    def cpu_s(self):
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def end(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def store_cues(console, selected):
    """Cue 1: fixture 1 at 0; cue 2: at full (each with a fade-in of 2 s).
    selected: fixture 1 is selected already (the same keys again would let it go)."""
    console.type("K*134K*183000\n" if selected else "K*001K*143K*143K*134K*183000\n", 0.6)
    for cue, value in (("1", None), ("2", "255")):
        if value:
            console.type("K*134K*183%s\n" % value, 0.6)
        console.type("\x0b", 0.3)
        console.type("K*073", 0.3)
        console.type("\x0b", 1.0)
        console.type("K*00%s\n" % cue, 1.0)
        console.type("\n", 1.0)


def settle_at(player, receiver, cue, level):
    player.schedule([(time.monotonic(), go(cue), None)])
    return receiver.wait_level(lambda v: v == level, time.monotonic(), 10) is not None


# --- the measurements ----------------------------------------------------------------------


def measure_go_burst(player, receiver, notes):
    if not settle_at(player, receiver, 1, 0):
        return "cue 1 did not come"
    now = time.monotonic()
    messages = [(now, bytes([0x90, n % 128, 0x40]), None) for n in range(notes)]
    messages.append((now, go(2), "go"))
    player.schedule(messages)
    seen = receiver.wait_level(lambda v: v > 0, now, 300)
    played = player.played.get("go")
    if seen is None or played is None:
        return "the GO after %d notes did not act within 300 s" % notes
    return "GO after %d notes: played %.0f ms after the burst began, first sACN frame of its fade %.1f ms after" % (
        notes, (played - now) * 1000, (seen - played) * 1000)


def fading_gos(start, seconds):
    """GOs of cue 2 and cue 1 in turn, 2.2 s apart: the stage fades all the
    time, so that sACN carries every frame (a still stage sends once a second)."""
    return [(start + 2.2 * k, go(2 if k % 2 == 0 else 1), None) for k in range(int(seconds / 2.2))]


def measure_flood(player, receiver, seconds, rate):
    if not settle_at(player, receiver, 1, 0):
        return ["cue 1 did not come"]
    time.sleep(1)
    quiet_from = time.monotonic()
    player.schedule(fading_gos(quiet_from, 8.8))
    player.wait_drained(20)
    time.sleep(2.2)
    quiet = [p for p in receiver.since(quiet_from) if p[0] < quiet_from + 8.8]
    if not settle_at(player, receiver, 1, 0):
        return ["cue 1 did not come"]
    start = time.monotonic()
    messages = fading_gos(start, seconds - 2.2)
    frame = 0
    for i in range(int(seconds * rate)):
        due = start + i / rate
        if i % 2 == 0:
            messages.append((due, bytes([0x90 if i % 4 == 0 else 0x80, 60, 0x40]), None))
        else:  # MIDI time code quarter frames, piece by piece
            messages.append((due, bytes([0xF1, ((frame % 8) << 4) | (frame // 8 % 16)]), None))
            frame += 1
    messages.sort(key=lambda m: m[0])
    player.schedule(messages)
    player.wait_drained(seconds + 60)
    during = receiver.since(start)
    during = [p for p in during if p[0] < start + seconds - 2.2]
    if not settle_at(player, receiver, 1, 0):
        return ["cue 1 did not come after the flood"]
    start_go = time.monotonic()
    player.schedule([(start_go, go(2), "go")])
    seen = receiver.wait_level(lambda v: v > 0, start_go, 60)
    played = player.played.get("go")
    lines = ["%d messages a second for %d s (notes and time code quarter frames; cues fading meanwhile)" % (rate, seconds),
             "  sACN before: " + describe_gaps(quiet),
             "  sACN during: " + describe_gaps(during)]
    if seen is not None and played is not None:
        lines.append("  a GO after it: first sACN frame of its fade %.1f ms after it was played" % ((seen - played) * 1000))
    else:
        lines.append("  a GO after it did not act within 60 s (words were dropped or are still queued)")
    return lines


def measure_clock(player, receiver, seconds, bpm):
    start = time.monotonic()
    period = 60.0 / bpm / 24
    clocks = [(start + i * period, bytes([0xF8]), None) for i in range(int(seconds / period))]
    player.schedule(sorted(clocks + fading_gos(start, seconds), key=lambda m: m[0]))
    player.wait_drained(seconds + 30)
    return "MIDI clock at %d bpm for %d s played (%d clocks; cues fading meanwhile); sACN meanwhile: %s" % (
        bpm, seconds, int(seconds / period), describe_gaps([p for p in receiver.since(start) if p[0] < start + seconds]))


def measure_keys(console, receiver, count):
    script = ""
    keys = 0
    i = 0
    while keys < count:
        line = "K*134K*183%03d\n" % (100 + i % 100)
        script += line
        keys += len(line)
        i += 1
    script += "K*134K*183255\n"
    written = console.type(script)
    seen = receiver.wait_level(lambda v: v == 255, written, 600)
    if seen is None:
        return "%d piped keys: not read within 600 s" % keys
    return "%d piped keys (value settings): read and shown in %.2f s (%.0f keys a second)" % (
        keys, seen - written, keys / (seen - written))


def measure_key_latency(console, receiver, samples):
    delays = []
    value = 100
    for _ in range(samples):
        value = 100 + (value - 99) % 100
        console.type("K*134K*183%03d" % value, 0.05)
        time.sleep(random.uniform(0.05, 0.15))
        written = console.type("\n")
        seen = receiver.wait_level(lambda v, want=value: v == want, written, 5)
        if seen is not None:
            delays.append((seen - written) * 1000)
    if not delays:
        return "key to DMX: nothing seen"
    return "key to DMX (Enter of a value to its first sACN frame): median %.1f ms, p90 %.1f ms, %d samples" % (
        statistics.median(delays), sorted(delays)[int(len(delays) * 0.9)], len(delays))


def measure_midi_latency(player, receiver, samples):
    delays = []
    for i in range(samples):
        cue, test = (2, lambda v: v > 0) if i % 2 == 0 else (1, lambda v: v < 255)
        level = 0 if cue == 2 else 255
        if receiver.wait_level(lambda v: v == level, time.monotonic() - 0.05, 6) is None:
            continue
        time.sleep(random.uniform(0.05, 0.3))
        tag = "go%d" % i
        player.schedule([(time.monotonic(), go(cue), tag)])
        player.wait_drained(5)
        played = player.played.get(tag)
        seen = receiver.wait_level(test, played or time.monotonic(), 5)
        if seen is not None and played is not None:
            delays.append((seen - played) * 1000)
        receiver.wait_level(lambda v: v == (255 if cue == 2 else 0), time.monotonic(), 6)
    if not delays:
        return "MIDI to DMX: nothing seen"
    return "MIDI to DMX (GO played to the first sACN frame of its fade): median %.1f ms, p90 %.1f ms, %d samples" % (
        statistics.median(delays), sorted(delays)[int(len(delays) * 0.9)], len(delays))


def measure_cpu(console, player, receiver, seconds):
    settle_at(player, receiver, 1, 0)
    time.sleep(3)
    c0, t0 = console.cpu_s(), time.monotonic()
    time.sleep(seconds)
    idle = (console.cpu_s() - c0) / (time.monotonic() - t0) * 100
    # Busy: cue 1 and cue 2 in turn, each fading over 2 s.
    c0, t0 = console.cpu_s(), time.monotonic()
    end = t0 + seconds
    cue = 2
    while time.monotonic() < end:
        player.schedule([(time.monotonic(), go(cue), None)])
        time.sleep(min(2.2, max(0.0, end - time.monotonic())))
        cue = 3 - cue
    busy = (console.cpu_s() - c0) / (time.monotonic() - t0) * 100
    return "CPU, all threads, share of one core: idle %.2f %%, fading cues %.2f %%" % (idle, busy)


# --- the run ------------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program_dir")
    parser.add_argument("--window", action="store_true")
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--only", default="go-burst,latency,flood,clock,keys,cpu")
    parser.add_argument("--children", help="a file to note each started process in (id and name, a line each)")
    args = parser.parse_args()
    wanted = args.only.split(",")
    children = []

    def started(process):
        children.append(process)
        if args.children:
            name = os.path.basename(process.args[0])[:15]  # as /proc/PID/comm shows it
            with open(args.children, "a") as f:
                f.write("%d %s\n" % (process.pid, name))
        return process

    # SIGTERM and SIGHUP end the run as Ctrl-C does: the started processes are stopped.
    def end_run(signum, _frame):
        raise SystemExit(128 + signum)

    signal.signal(signal.SIGTERM, end_run)
    signal.signal(signal.SIGHUP, end_run)

    def stop_children():
        for p in reversed(children):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()

    try:
        server = "bravinox-measure-%d" % os.getpid()
        os.environ["JACK_DEFAULT_SERVER"] = server
        os.environ["JACK_NO_AUDIO_RESERVATION"] = "1"
        jackd = subprocess.Popen(["jackd", "-n", server, "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "128"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        started(jackd)
        time.sleep(1.5)
        if args.window:
            display = ":%d" % (100 + random.randrange(800))
            xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            started(xvfb)
            os.environ["DISPLAY"] = display
            time.sleep(1.5)
        receiver = Receiver()
        player = None
        for _ in range(20):
            try:
                player = JackPlayer()
                break
            except RuntimeError:
                time.sleep(0.5)
        if player is None:
            say("no JACK server came up")
            return 1
        console = Console(args.program_dir, receiver.port, args.window)
        started(console.proc)
        if not console.wait_output("MIDI on JACK") or not player.connect("bravinox-in:midi"):
            say("the console's MIDI port did not come:\n" + console.output()[-2000:])
            return 1
        if receiver.wait_level(lambda v: True, 0, 60) is None:
            say("no sACN from the console")
            return 1
        time.sleep(3)
        say("(%s)" % ("window" if args.window else "headless"))
        # Keys first, on the demo as it starts: fixture 1 selected, its values typed.
        if "latency" in wanted or "keys" in wanted:
            console.type("K*001K*143K*143", 1.0)
        if "latency" in wanted:
            say(measure_key_latency(console, receiver, 40))
        if "keys" in wanted:
            say(measure_keys(console, receiver, 10000))
        selected = "latency" in wanted or "keys" in wanted
        say("storing the cues")
        store_cues(console, selected)
        if not settle_at(player, receiver, 2, 255):
            say("the cues were not stored:\n" + console.output()[-3000:])
            return 1
        if "go-burst" in wanted:
            say(measure_go_burst(player, receiver, 2000))
        if "latency" in wanted:
            say(measure_midi_latency(player, receiver, 12))
        if "flood" in wanted:
            for line in measure_flood(player, receiver, args.seconds, 1000):
                say(line)
        if "clock" in wanted:
            say(measure_clock(player, receiver, args.seconds, 300))
        if "cpu" in wanted:
            say(measure_cpu(console, player, receiver, 20))
        console.end()
        player.close()
        return 0
    finally:
        stop_children()


if __name__ == "__main__":
    sys.exit(main())
