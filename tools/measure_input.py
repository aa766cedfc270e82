#!/usr/bin/env python3
"""How fast the console takes its input: MIDI through a JACK peer, keys
through a pipe, both seen on sACN. Started by tools/measure-input.sh, which
lays out the program directory; this script starts the rest:

  - a JACK server of its own (dummy backend, a server name of its own) and
    tools/midi_player.cpp, compiled here, a JACK client that plays a
    schedule into the console's MIDI IN, each message in the period it is
    due, and says when the tagged ones were played;
  - a sACN receiver on a free loopback port that timestamps every packet;
  - the console (headless, or in Xvfb with --window), its keys from a pipe.

It stores two cues (fixture 1 at 0 and at full, fade-in 2 s) and, on each,
playback 1 with a memory of fixture 2 at full that learned the MIDI clock
(it flashes on and off with each beat), then measures:
  go-burst   an MSC GO right after a burst of 2,000 notes: GO played to the
             first sACN frame of the cue's fade;
  flood      1,000 messages a second (notes and MIDI time code quarter frames)
             for N seconds, with MIDI clock at 300 bpm on top: messages the
             player wrote, loss lines on the console's terminal, beats sent and
             seen, sACN frame gaps before and during, then a GO's delay;
  clock      MIDI clock at 300 bpm for N seconds: beats sent (clocks / 24) and
             seen (fixture 2's on/off changes on sACN);
  keys       10,000 value-setting keys piped at once: time until the last value
             shows on sACN;
  latency    key to DMX and MIDI (GO) to DMX: from the write to the first sACN
             frame that shows it, median of many;
  cpu        the console's CPU (all threads, /proc) while idle and while a GO
             fades, as a share of one core.
JACK's dummy backend runs without real-time priority here: a cycle in which
a client's thread came late loses that cycle's MIDI before the console sees
it, so each MIDI phase also says how many cycles of the console's MIDI input
the server reported late (from its log).
Only the standard library; needs jackd, libjack with its headers and a C++
compiler (and Xvfb for --window).
"""
import argparse
import os
import random
import select
import signal
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sacn_receiver  # noqa: E402

INTENSITY_ADDRESS = 14  # fixture 1 of the demo rig, universe 1
BEAT_ADDRESS = 30  # fixture 2's intensity: playback 1, flashed by the beats
LOSS_LINE = "MIDI IN: "  # the console's line for messages lost on MIDI IN


def say(text):
    print(text, flush=True)


# --- sACN --------------------------------------------------------------------------------


class Receiver(sacn_receiver.UniverseRecord):
    """Universe 1 as it comes: fixture 1's intensity waited for, fixture 2's beats counted."""

    def wait_level(self, test, since, limit_s):
        return super().wait_level(INTENSITY_ADDRESS, test, since, limit_s)

    def beat_changes(self, start, end):
        return self.changes(BEAT_ADDRESS, start, end)


def gaps_ms(packets):
    times = [p.at for p in packets]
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
    """tools/midi_player.cpp on the console's MIDI IN: it plays what is
    scheduled, each message in the JACK period it is due (a full period's
    buffer carries the rest to the next; none is dropped), and says when the
    tagged ones were played, on the same monotonic clock as time.monotonic()."""

    def __init__(self, binary, started):
        self.proc = started(subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                             stderr=subprocess.DEVNULL, text=True, bufsize=1))
        self.lock = threading.Lock()
        self.played = {}  # tag: time the message went into a period
        self.scheduled = 0  # syncs asked
        self.synced = 0  # syncs answered
        self.written = 0  # messages written, as of the last sync answered
        self.carried = 0  # periods whose buffer filled up, as of the last sync
        self.final = None
        self.ready = threading.Event()
        self.connected = None
        self.answered = threading.Event()
        threading.Thread(target=self.read, daemon=True).start()
        end = time.monotonic() + 10
        while not self.ready.wait(0.1) and self.proc.poll() is None and time.monotonic() < end:
            pass
        if not self.ready.is_set():
            if self.proc.poll() is None:
                self.proc.kill()
            self.proc.wait()
            raise RuntimeError("the MIDI player found no JACK server")
        self.proc.stdin.write("start 0\n")  # times are given on the monotonic clock

    def connect(self, port):
        self.answered.clear()
        self.proc.stdin.write("connect %s\n" % port)
        self.proc.stdin.flush()
        self.answered.wait(30)
        return self.connected is True

    def read(self):
        for line in self.proc.stdout:
            fields = line.split()
            with self.lock:
                if fields[:1] == ["ready"]:
                    self.ready.set()
                elif fields[:1] in (["connected"], ["not"]):
                    self.connected = fields[0] == "connected"
                    self.answered.set()
                elif fields[:1] == ["played"]:
                    self.played[fields[1]] = float(fields[2])
                elif fields[:1] == ["synced"]:
                    self.synced = int(fields[1])
                    self.written, self.carried = int(fields[3]), int(fields[5])
                elif fields[:1] == ["written"]:
                    self.final = line.strip()

    def schedule(self, messages):
        """messages: (due, bytes, tag) in time order; played after those queued."""
        lines = []
        for due, data, tag in messages:
            lines.append("%.6f %s%s\n" % (due, " ".join("%02x" % b for b in data), " " + tag if tag else ""))
        with self.lock:
            self.scheduled += 1
            lines.append("sync %d\n" % self.scheduled)
        self.proc.stdin.write("".join(lines))
        self.proc.stdin.flush()

    def drained(self):
        with self.lock:
            return self.synced >= self.scheduled

    def wait_drained(self, limit_s=120):
        end = time.monotonic() + limit_s
        while not self.drained() and time.monotonic() < end:
            time.sleep(0.005)
        return self.drained()

    def counts(self):
        """Messages written and periods filled up, once what was scheduled is played."""
        self.wait_drained()
        with self.lock:
            return self.written, self.carried

    def close(self):
        """Its last line: messages written, periods filled up, the most in one period."""
        self.proc.stdin.close()
        try:
            self.proc.wait(20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        return self.final


def build_player(directory):
    """tools/midi_player.cpp compiled with the system's compiler; its path."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "midi_player.cpp")
    binary = os.path.join(directory, "midi_player")
    compiler = os.environ.get("CXX", "c++")
    try:
        result = subprocess.run([compiler, "-O2", "-std=c++17", "-o", binary, source, "-ljack", "-lpthread"],
                                capture_output=True, text=True)
    except OSError as error:
        raise RuntimeError("the MIDI player did not compile: %s" % error) from error
    if result.returncode != 0:
        raise RuntimeError("the MIDI player did not compile:\n" + result.stderr[-2000:])
    return binary


class JackLog:
    """The JACK server's output: cycles in which a client's thread came late."""

    def __init__(self, path):
        self.path = path

    def late_cycles(self, client):
        try:
            with open(self.path, errors="replace") as f:
                return f.read().count("client = %s was not finished" % client)
        except OSError:
            return 0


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

    def loss_lines(self):
        return [line for line in self.output().splitlines() if LOSS_LINE in line]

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
    """The cue's GO, played again when the stage did not reach the level
    (a JACK cycle that came late loses its MIDI)."""
    for _ in range(3):
        player.schedule([(time.monotonic(), go(cue), None)])
        if receiver.wait_level(lambda v: v == level, time.monotonic(), 5) is not None:
            return True
    return False


def play_clocks(start, count, bpm):
    period = 60.0 / bpm / 24
    return [(start + i * period, bytes([0xF8]), None) for i in range(count)]


def learn_beats(console, player, receiver):
    """On cue 1 and on cue 2: playback 1 runs a memory of fixture 2 at full
    (TO-MEM held with the playback's flash key stores it and programs the
    playback; Enter takes the fade mode offered), fixture 2 goes back to 0,
    and the cue's MIDI codes (EDIT ITEM held with the MIDI key) learn the
    clock on playback 1's row (up to the first row, then five down: the
    editor keeps its cursor), stored with the MIDI key. True when the
    beats then flash fixture 2."""
    console.type("K*141K*141", 0.6)  # CLEAR tapped twice: fixture 1 out of the programmer, so out of the memories
    console.type("K*001", 0.6)  # fixture 1 let go
    console.type("K*002K*143K*143", 0.6)
    for cue in (1, 2):
        if not settle_at(player, receiver, cue, 0 if cue == 1 else 255):
            return False
        console.type("K*134K*183255\n", 0.6)
        console.type("\x0b", 0.3)
        console.type("K*291", 0.3)
        console.type("\x0b", 1.0)
        console.type("\n", 1.0)
        console.type("K*134K*183000\n", 0.6)
        console.type("\x05", 0.3)
        console.type("K*233", 0.3)
        console.type("\x05", 1.0)
        console.type("K*179" * 12 + "K*173" * 5, 0.6)
        player.schedule(play_clocks(time.monotonic(), 30, 300))
        player.wait_drained(10)
        time.sleep(0.5)
        console.type("K*233", 1.0)
    time.sleep(0.5)
    start = time.monotonic()
    player.schedule(play_clocks(start, 48, 300))
    player.wait_drained(10)
    time.sleep(0.6)
    return receiver.beat_changes(start, time.monotonic()) == 2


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


def describe_beats(receiver, start, clocks, bpm):
    """Beats sent (every 24th clock) and fixture 2's changes seen on sACN
    from the first clock to half a second after the last."""
    end = start + clocks * 60.0 / bpm / 24 + 0.5
    return "beats sent %d, seen %d" % (clocks // 24, receiver.beat_changes(start, end))


def clock_count(seconds, bpm):
    """Clocks of an even number of beats in that time: playback 1 ends
    where it began, let go (flashed, it would hold fixture 1 at cue 2's level,
    which its memory took from the programmer)."""
    clocks = int(seconds * bpm * 24 / 60)
    return clocks - clocks % 48


def fading_gos(start, seconds):
    """GOs of cue 2 and cue 1 in turn, 2.2 s apart: the stage fades all the
    time, so that sACN carries every frame (a still stage sends once a second)."""
    return [(start + 2.2 * k, go(2 if k % 2 == 0 else 1), None) for k in range(int(seconds / 2.2))]


def measure_flood(console, player, receiver, jack_log, seconds, rate, bpm):
    if not settle_at(player, receiver, 1, 0):
        return ["cue 1 did not come"]
    time.sleep(1)
    quiet_from = time.monotonic()
    player.schedule(fading_gos(quiet_from, 8.8))
    player.wait_drained(20)
    time.sleep(2.2)
    quiet = [p for p in receiver.since(quiet_from) if p.at < quiet_from + 8.8]
    if not settle_at(player, receiver, 1, 0):
        return ["cue 1 did not come"]
    time.sleep(1)  # the clocks of the last beat check stopped: the count starts again
    lines_before = len(console.loss_lines())
    late_before = jack_log.late_cycles("bravinox-in")
    written_before, carried_before = player.counts()
    start = time.monotonic()
    clocks = clock_count(seconds, bpm)
    gos = fading_gos(start, seconds - 2.2)
    fading_until = start + 2.2 * (len(gos) - 1) + 2.0
    messages = gos + play_clocks(start, clocks, bpm)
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
    written, carried = player.counts()
    time.sleep(1.5)  # the console says a loss within a second
    loss_lines = console.loss_lines()[lines_before:]
    beats = describe_beats(receiver, start, clocks, bpm)
    late = jack_log.late_cycles("bravinox-in") - late_before
    during = receiver.since(start)
    during = [p for p in during if p.at < fading_until]
    if not settle_at(player, receiver, 1, 0):
        return ["cue 1 did not come after the flood"]
    start_go = time.monotonic()
    player.schedule([(start_go, go(2), "go")])
    seen = receiver.wait_level(lambda v: v > 0, start_go, 60)
    played = player.played.get("go")
    lines = ["%d messages a second for %d s (notes and time code quarter frames; cues fading meanwhile), "
             "and MIDI clock at %d bpm on top" % (rate, seconds, bpm),
             "  messages the player wrote: %d (periods whose buffer filled up: %d)" % (
                 written - written_before, carried - carried_before),
             "  loss lines on the console's terminal: %d%s" % (
                 len(loss_lines), "".join("\n    " + line for line in loss_lines[:5])),
             "  " + beats + "; JACK cycles of the console's MIDI input that came late: %d" % late,
             "  sACN before: " + describe_gaps(quiet),
             "  sACN during (while the cues faded): " + describe_gaps(during)]
    if seen is not None and played is not None:
        lines.append("  a GO after it: first sACN frame of its fade %.1f ms after it was played" % ((seen - played) * 1000))
    else:
        lines.append("  a GO after it did not act within 60 s (words were dropped or are still queued)")
    return lines


def measure_clock(console, player, receiver, jack_log, seconds, bpm):
    if not settle_at(player, receiver, 1, 0):  # so that the first GO (cue 2) fades
        return "cue 1 did not come"
    time.sleep(1)  # the clocks before stopped: the count starts again
    lines_before = len(console.loss_lines())
    late_before = jack_log.late_cycles("bravinox-in")
    start = time.monotonic()
    clocks = clock_count(seconds, bpm)
    gos = fading_gos(start, seconds)
    fading_until = start + 2.2 * (len(gos) - 1) + 2.0
    player.schedule(sorted(play_clocks(start, clocks, bpm) + gos, key=lambda m: m[0]))
    player.wait_drained(seconds + 30)
    time.sleep(1.5)
    return ("MIDI clock at %d bpm for %d s (%d clocks; cues fading meanwhile): %s; loss lines: %d; "
            "JACK cycles of the console's MIDI input that came late: %d; sACN while the cues faded: %s") % (
        bpm, seconds, clocks, describe_beats(receiver, start, clocks, bpm), len(console.loss_lines()) - lines_before,
        jack_log.late_cycles("bravinox-in") - late_before,
        describe_gaps([p for p in receiver.since(start) if p.at < fading_until]))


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


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("program_dir")
    parser.add_argument("--window", action="store_true")
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--only", default="go-burst,latency,flood,clock,keys,cpu")
    parser.add_argument("--children", help="a file to note each started process in (id and name, a line each)")
    return parser.parse_args()


class Children:
    """The processes this run started, noted in a file when asked, stopped at its end."""

    def __init__(self, note_path):
        self.note_path = note_path
        self.processes = []

    def started(self, process):
        self.processes.append(process)
        if self.note_path:
            name = os.path.basename(process.args[0])[:15]  # as /proc/PID/comm shows it
            with open(self.note_path, "a") as f:
                f.write("%d %s\n" % (process.pid, name))
        return process

    def stop(self):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()


def end_on_signals():
    """SIGTERM and SIGHUP end the run as Ctrl-C does: the started processes are stopped."""
    def end_run(signum, _frame):
        raise SystemExit(128 + signum)

    signal.signal(signal.SIGTERM, end_run)
    signal.signal(signal.SIGHUP, end_run)


def start_jack(program_dir, started):
    """A JACK server of this run's own on the dummy backend; (process, its log)."""
    server = "bravinox-measure-%d" % os.getpid()
    os.environ["JACK_DEFAULT_SERVER"] = server
    os.environ["JACK_NO_AUDIO_RESERVATION"] = "1"
    # Periods of 1,024 frames (21 ms): a non-real-time client thread of a
    # loaded machine keeps up with them far more often than with shorter
    # ones. In synchronous mode the server waits for a late client (up to
    # 2 s) instead of running the next cycle without it, which would lose
    # the late cycle's MIDI before the console saw it.
    jack_log = JackLog(os.path.join(program_dir, "jackd.log"))
    with open(jack_log.path, "w") as log:
        jackd = subprocess.Popen(["jackd", "-n", server, "--no-realtime", "--sync", "-t", "2000", "-d", "dummy", "-r",
                                  "48000", "-p", "1024"],
                                 stdout=log, stderr=subprocess.STDOUT)
    started(jackd)
    time.sleep(1.5)
    return jackd, jack_log


def start_display(started):
    """An Xvfb on a display number chosen at random, made this process's DISPLAY."""
    display = ":%d" % (100 + random.randrange(800))
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started(xvfb)
    os.environ["DISPLAY"] = display
    time.sleep(1.5)


def start_player(player_binary, jackd, jack_log, started):
    """The MIDI player once the server takes clients; None (and said why) when it never does."""
    for _ in range(40):
        try:
            return JackPlayer(player_binary, started)
        except RuntimeError:
            if jackd.poll() is not None:
                break  # the server ended: no use waiting for it
            time.sleep(0.5)
    with open(jack_log.path, errors="replace") as f:
        boilerplate = ("Copyright", "jackdmp", "WARRANTY", "free software", "conditions")
        said = [line.strip() for line in f if line.strip() and not any(b in line for b in boilerplate)]
    say("no JACK server came up; the server said: " + " / ".join(said[-3:]))
    return None


def start_console(args, receiver, player, started):
    """The console on the program directory, its MIDI input connected and its sACN seen; None when not."""
    console = Console(args.program_dir, receiver.port, args.window)
    started(console.proc)
    if not console.wait_output("MIDI on JACK") or not player.connect("bravinox-in:midi"):
        say("the console's MIDI port did not come:\n" + console.output()[-2000:])
        return None
    if receiver.wait_level(lambda v: True, 0, 60) is None:
        say("no sACN from the console")
        return None
    time.sleep(3)
    return console


def measure_typed_keys(console, receiver, wanted):
    """Keys first, on the demo as it starts: fixture 1 selected, its values typed."""
    if "latency" in wanted or "keys" in wanted:
        console.type("K*001K*143K*143", 1.0)
    if "latency" in wanted:
        say(measure_key_latency(console, receiver, 40))
    if "keys" in wanted:
        say(measure_keys(console, receiver, 10000))


def prepare_cues(console, player, receiver, wanted):
    """The cues stored, and playback 1 flashing with the beats where a phase needs it."""
    say("storing the cues")
    store_cues(console, "latency" in wanted or "keys" in wanted)
    if not settle_at(player, receiver, 2, 255):
        say("the cues were not stored:\n" + console.output()[-3000:])
        return False
    beats = "flood" in wanted or "clock" in wanted
    if beats and not learn_beats(console, player, receiver):
        say("playback 1 does not flash with the beats:\n" + console.output()[-3000:])
        return False
    return True


def measure_midi(console, player, receiver, jack_log, wanted, seconds):
    if "go-burst" in wanted:
        say(measure_go_burst(player, receiver, 2000))
    if "latency" in wanted:
        say(measure_midi_latency(player, receiver, 12))
    if "flood" in wanted:
        for line in measure_flood(console, player, receiver, jack_log, seconds, 1000, 300):
            say(line)
    if "clock" in wanted:
        say(measure_clock(console, player, receiver, jack_log, seconds, 300))
    if "cpu" in wanted:
        say(measure_cpu(console, player, receiver, 20))


def finish(console, player):
    console.end()
    say("the MIDI player: " + (player.close() or "no last line"))
    lost = console.loss_lines()
    say("loss lines on the console's terminal, the whole run: %d%s" % (len(lost), "".join("\n  " + l for l in lost[:10])))


def main():
    args = parse_args()
    wanted = args.only.split(",")
    children = Children(args.children)
    end_on_signals()
    try:
        try:
            player_binary = build_player(args.program_dir)
        except RuntimeError as error:
            say(str(error))
            return 1
        jackd, jack_log = start_jack(args.program_dir, children.started)
        if args.window:
            start_display(children.started)
        receiver = Receiver()
        player = start_player(player_binary, jackd, jack_log, children.started)
        if player is None:
            return 1
        console = start_console(args, receiver, player, children.started)
        if console is None:
            return 1
        say("(%s)" % ("window" if args.window else "headless"))
        measure_typed_keys(console, receiver, wanted)
        if not prepare_cues(console, player, receiver, wanted):
            return 1
        measure_midi(console, player, receiver, jack_log, wanted, args.seconds)
        finish(console, player)
        return 0
    finally:
        children.stop()


if __name__ == "__main__":
    sys.exit(main())
