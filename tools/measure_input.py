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
  latency    key to DMX, a GO key on the cue screen to DMX and MIDI (an MSC
             GO) to DMX: from the write to the first sACN frame that shows
             it (for a GO, the first change of its 2 s fade), median, p90
             and p95 of many;
  cpu        the console's CPU (all threads, /proc) while idle and while a GO
             fades, as a share of one core.
JACK's dummy backend runs without real-time priority here. In its usual
(asynchronous) mode a cycle in which a client's thread came late loses that
cycle's MIDI on the server, so the server runs in synchronous mode, which
waits for a late client (--async for the usual mode; --period N); each MIDI
phase also says how many cycles of the console's MIDI input the server
reported late (from its log). Every MSC GO played is looked for on sACN; at
the end every one whose effect did not show is named, with whether the
player's cycle that wrote it came late.
Only the standard library; needs jackd, libjack with its headers and a C++
compiler (and Xvfb for --window).
"""
import argparse
import os
import random
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure_console as mc  # noqa: E402
import sacn_receiver  # noqa: E402

INTENSITY_ADDRESS = 14  # fixture 1 of the demo rig, universe 1
BEAT_ADDRESS = 30  # fixture 2's intensity: playback 1, flashed by the beats
LOSS_LINE = "MIDI IN: "  # the console's line for messages lost on MIDI IN
EDIT_ITEM = "\x05"  # Ctrl+E latches EDIT ITEM, and lets it go again


say = mc.say


# --- sACN --------------------------------------------------------------------------------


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
        self.late = set()  # tags written in a cycle of the player's that ended after its time
        self.scheduled = 0  # syncs asked
        self.synced = 0  # syncs answered
        self.written = 0  # messages written, as of the last sync answered
        self.carried = 0  # periods whose buffer filled up, as of the last sync
        self.final = None
        self.tagged = 0  # tags given to GOs, so that each has a name of its own
        self.unseen = []  # (name, why) of every GO whose effect did not show
        self.gos = 0  # GOs whose effect was looked for
        self.unshowable = 0  # GOs played while the stage stood at their cue's level already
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
        self.began = time.monotonic()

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
                    if fields[3:4] == ["late"]:
                        self.late.add(fields[1])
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

    def go_tag(self, purpose, cue):
        """A name of its own for a GO (the player's tags start with a letter that is no hex digit)."""
        self.tagged += 1
        return "go-%s-%d-cue%d" % (purpose, self.tagged, cue)

    def note_go(self, tag, seen, why):
        """One GO looked for; named with why when its effect did not show
        (and whether the player's cycle that wrote it came late: then the
        sender's side may have lost it)."""
        self.gos += 1
        if not seen:
            if tag in self.late:
                why += "; the player's cycle that wrote it came late"
            self.unseen.append((tag, why))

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


# --- the console ---------------------------------------------------------------------------


def store_cues(console, receiver, selected):
    """Cue 1: fixture 1 at 0; cue 2: at full (each with a fade-in of 2 s); True
    when the console showed each step. selected: fixture 1 is selected already
    (the same keys again would let it go)."""
    if not selected:
        console.press("K*001K*143K*143", "SELECT FIXTURES")
    return mc.store_cue(console, receiver, 1, 0) and mc.store_cue(console, receiver, 2, 255)


def play_go_and_see(player, receiver, cue, test, purpose, limit_s):
    """The cue's GO played at once; the time of the first sACN frame from its
    play that passes test, or None, the GO then named as unseen (never
    written by the player, or no such frame within limit_s of its play)."""
    tag = player.go_tag(purpose, cue)
    asked = time.monotonic()
    player.schedule([(asked, go(cue), tag)])
    player.wait_drained(limit_s)
    played = player.played.get(tag)
    if played is None:
        player.note_go(tag, False, "not written by the player within %.0f s" % limit_s)
        return None
    seen = receiver.wait_level(INTENSITY_ADDRESS, test, played, limit_s)
    player.note_go(tag, seen is not None, "played %.3f s into the run, no effect on sACN within %.0f s" % (
        played - player.began, limit_s))
    return None if seen is None else (played, seen)


def settle_at(player, receiver, cue, level):
    """The cue's GO until the stage shows the level (at most three; each that
    did not act is named among the unseen GOs)."""
    for _ in range(3):
        if play_go_and_see(player, receiver, cue, lambda v: v == level, "settle", 5) is not None:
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
    console.press(mc.CLEAR * 2, "SELECT FIXTURES")  # CLEAR twice: fixture 1 out of the programmer and memories
    console.type("K*001")  # fixture 1 let go
    console.press("K*002K*143K*143", "SELECT FIXTURES")
    for cue in (1, 2):
        if not settle_at(player, receiver, cue, 0 if cue == 1 else 255):
            return False
        if not (mc.store_playback_1(console, receiver, BEAT_ADDRESS)
                and mc.set_intensity(console, receiver, BEAT_ADDRESS, 0)):
            return False
        console.type(EDIT_ITEM)
        if not console.press("K*233", "EDIT MIDI-CODES"):
            return False
        console.type(EDIT_ITEM)
        typed = console.type("K*179" * 12 + "K*173" * 5)
        # The editor's cursor shows on the screen only: the clocks wait a
        # moment for the keys that move it.
        time.sleep(max(0.0, typed + 0.6 - time.monotonic()))
        player.schedule(play_clocks(time.monotonic(), 30, 300))
        player.wait_drained(10)
        # Learned on the console's next pass; the store waits a moment for it
        # (the editor shows what it learned on the screen only).
        time.sleep(0.5)
        if not console.press("K*233", "IS IN USE"):
            return False
    # A pause after the learning clocks, so that the beats are counted
    # afresh (as the phases below pause after clocks).
    time.sleep(0.5)
    start = time.monotonic()
    player.schedule(play_clocks(start, 48, 300))
    player.wait_drained(10)
    end = time.monotonic() + 3
    while receiver.changes(BEAT_ADDRESS, start, time.monotonic()) < 2 and time.monotonic() < end:
        time.sleep(0.02)
    return receiver.changes(BEAT_ADDRESS, start, time.monotonic()) == 2


# --- the measurements ----------------------------------------------------------------------


def measure_go_burst(player, receiver, notes):
    if not settle_at(player, receiver, 1, 0):
        return "cue 1 did not come"
    now = time.monotonic()
    messages = [(now, bytes([0x90, n % 128, 0x40]), None) for n in range(notes)]
    tag = player.go_tag("burst", 2)
    messages.append((now, go(2), tag))
    player.schedule(messages)
    seen = receiver.wait_level(INTENSITY_ADDRESS, lambda v: v > 0, now, 300)
    played = player.played.get(tag)
    player.note_go(tag, seen is not None and played is not None, "the GO after %d notes: %s" % (
        notes, "not written by the player" if played is None else "no effect on sACN within 300 s"))
    if seen is None or played is None:
        return "the GO after %d notes did not act within 300 s" % notes
    return "GO after %d notes: played %.0f ms after the burst began, first sACN frame of its fade %.1f ms after" % (
        notes, (played - now) * 1000, (seen - played) * 1000)


def describe_beats(receiver, start, clocks, bpm):
    """Beats sent (every 24th clock) and fixture 2's changes seen on sACN
    from the first clock to half a second after the last."""
    end = start + clocks * 60.0 / bpm / 24 + 0.5
    return "beats sent %d, seen %d" % (clocks // 24, receiver.changes(BEAT_ADDRESS, start, end))


def clock_count(seconds, bpm):
    """Clocks of an even number of beats in that time: playback 1 ends
    where it began, let go (flashed, it would hold fixture 1 at cue 2's level,
    which its memory took from the programmer)."""
    clocks = int(seconds * bpm * 24 / 60)
    return clocks - clocks % 48


def fading_gos(player, start, seconds, purpose):
    """GOs of cue 2 and cue 1 in turn, 2.2 s apart: the stage fades all the
    time, so that sACN carries every frame (a still stage sends once a second).
    Each is tagged, for check_fading_gos."""
    gos = []
    for k in range(int(seconds / 2.2)):
        cue = 2 if k % 2 == 0 else 1
        gos.append((start + 2.2 * k, go(cue), player.go_tag(purpose, cue)))
    return gos


def check_fading_gos(player, receiver, gos):
    """Each GO of fading_gos looked for, once they were played: seen when the
    level moved towards its cue's (full for cue 2, 0 for cue 1) within 2.5 s
    of its play. One played while the stage already stood at its cue's level
    (the GO before it unseen) can show nothing: counted apart."""
    for _, _, tag in gos:
        played = player.played.get(tag)
        if played is None:
            player.note_go(tag, False, "not written by the player")
            continue
        target = 255 if tag.endswith("cue2") else 0
        last = receiver.level(INTENSITY_ADDRESS, played)
        if last == target:
            player.unshowable += 1
            continue
        moved = False
        for packet in receiver.since(played, played + 2.5):
            level = receiver.level_of(packet, INTENSITY_ADDRESS)
            moved = moved or (last is not None and (level - last) * (target - last) > 0)
            last = level
        player.note_go(tag, moved, "played %.3f s into the run, the level did not move towards %d within 2.5 s" % (
            played - player.began, target))


def measure_flood(console, player, receiver, jack_log, seconds, rate, bpm):
    if not settle_at(player, receiver, 1, 0):
        return ["cue 1 did not come"]
    time.sleep(1)
    quiet_from = time.monotonic()
    quiet_gos = fading_gos(player, quiet_from, 8.8, "quiet")
    player.schedule(quiet_gos)
    player.wait_drained(20)
    time.sleep(2.2)
    check_fading_gos(player, receiver, quiet_gos)
    quiet = [p for p in receiver.since(quiet_from) if p.at < quiet_from + 8.8]
    if not settle_at(player, receiver, 1, 0):
        return ["cue 1 did not come"]
    time.sleep(1)  # the clocks of the last beat check stopped: the count starts again
    lines_before = len(console.lines_with(LOSS_LINE))
    late_before = jack_log.late_cycles("bravinox-in")
    written_before, carried_before = player.counts()
    start = time.monotonic()
    clocks = clock_count(seconds, bpm)
    gos = fading_gos(player, start, seconds - 2.2, "flood")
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
    time.sleep(2.5)  # the console says a loss within a second; the last GO's fade shows
    check_fading_gos(player, receiver, gos)
    loss_lines = console.lines_with(LOSS_LINE)[lines_before:]
    beats = describe_beats(receiver, start, clocks, bpm)
    late = jack_log.late_cycles("bravinox-in") - late_before
    during = receiver.since(start)
    during = [p for p in during if p.at < fading_until]
    if not settle_at(player, receiver, 1, 0):
        return ["cue 1 did not come after the flood"]
    after = play_go_and_see(player, receiver, 2, lambda v: v > 0, "after-flood", 60)
    lines = ["%d messages a second for %d s (notes and time code quarter frames; cues fading meanwhile), "
             "and MIDI clock at %d bpm on top" % (rate, seconds, bpm),
             "  messages the player wrote: %d (periods whose buffer filled up: %d)" % (
                 written - written_before, carried - carried_before),
             "  loss lines on the console's terminal: %d%s" % (
                 len(loss_lines), "".join("\n    " + line for line in loss_lines[:5])),
             "  " + beats + "; JACK cycles of the console's MIDI input that came late: %d" % late,
             "  sACN before: " + describe_gaps(quiet),
             "  sACN during (while the cues faded): " + describe_gaps(during)]
    if after is not None:
        lines.append("  a GO after it: first sACN frame of its fade %.1f ms after it was played" % (
            (after[1] - after[0]) * 1000))
    else:
        lines.append("  a GO after it did not act within 60 s (words were dropped or are still queued)")
    return lines


def measure_clock(console, player, receiver, jack_log, seconds, bpm):
    if not settle_at(player, receiver, 1, 0):  # so that the first GO (cue 2) fades
        return "cue 1 did not come"
    time.sleep(1)  # the clocks before stopped: the count starts again
    lines_before = len(console.lines_with(LOSS_LINE))
    late_before = jack_log.late_cycles("bravinox-in")
    start = time.monotonic()
    clocks = clock_count(seconds, bpm)
    gos = fading_gos(player, start, seconds, "clock")
    fading_until = start + 2.2 * (len(gos) - 1) + 2.0
    player.schedule(sorted(play_clocks(start, clocks, bpm) + gos, key=lambda m: m[0]))
    player.wait_drained(seconds + 30)
    time.sleep(2.5)
    check_fading_gos(player, receiver, gos)
    return ("MIDI clock at %d bpm for %d s (%d clocks; cues fading meanwhile): %s; loss lines: %d; "
            "JACK cycles of the console's MIDI input that came late: %d; sACN while the cues faded: %s") % (
        bpm, seconds, clocks, describe_beats(receiver, start, clocks, bpm), len(console.lines_with(LOSS_LINE)) - lines_before,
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
    seen = receiver.wait_level(INTENSITY_ADDRESS, lambda v: v == 255, written, 600)
    if seen is None:
        return "%d piped keys: not read within 600 s" % keys
    return "%d piped keys (value settings): read and shown in %.2f s (%.0f keys a second)" % (
        keys, seen - written, keys / (seen - written))


def describe_delays(delays):
    delays = sorted(delays)
    at = lambda share: delays[min(len(delays) - 1, int(len(delays) * share))]
    return "median %.1f ms, p90 %.1f ms, p95 %.1f ms, %d samples" % (
        statistics.median(delays), at(0.9), at(0.95), len(delays))


def measure_key_latency(console, receiver, samples):
    delays = []
    value = 100
    for _ in range(samples):
        value = 100 + (value - 99) % 100
        console.type("K*134K*183%03d" % value)
        time.sleep(random.uniform(0.1, 0.2))  # the Enter at a random point of the frame
        written = console.type("\n")
        seen = receiver.wait_level(INTENSITY_ADDRESS, lambda v, want=value: v == want, written, 5)
        if seen is not None:
            delays.append((seen - written) * 1000)
    if not delays:
        return "key to DMX: nothing seen"
    return "key to DMX (Enter of a value to its first sACN frame): " + describe_delays(delays)


def measure_go_key_latency(console, receiver, samples):
    """GOs of cue 1 and cue 2 in turn by their keys on the cue screen (CUE,
    then the cue's key at a random point of the frame): from the cue key's
    write to the first sACN frame of its 2 s fade; BANK DOWN leaves the cue
    screen once the fade is over."""
    delays = []
    for i in range(samples):
        cue, test, level = (1, lambda v: v < 255, 0) if i % 2 == 0 else (2, lambda v: v > 0, 255)
        if receiver.wait_level(INTENSITY_ADDRESS, lambda v: v == 255 - level, time.monotonic() - 0.05, 6) is None:
            continue
        console.type(mc.CUE)
        time.sleep(random.uniform(0.1, 0.3))
        written = console.type("K*%03d" % cue)
        seen = receiver.wait_level(INTENSITY_ADDRESS, test, written, 5)
        if seen is not None:
            delays.append((seen - written) * 1000)
        receiver.wait_level(INTENSITY_ADDRESS, lambda v, want=level: v == want, time.monotonic(), 6)
        console.type(mc.BANK_DOWN)
        time.sleep(0.2)
    if not delays:
        return "GO key to DMX: nothing seen"
    return "GO key to DMX (a cue's key on the cue screen to the first sACN frame of its fade): " + \
        describe_delays(delays)


def measure_midi_latency(player, receiver, samples):
    """Each sample a GO of the cue the stage is not at (cue 2 from 0, cue 1
    from full), so that every GO shows; one without effect is named, none
    is left out."""
    delays = []
    unseen_before = len(player.unseen)
    for _ in range(samples):
        # The stage at rest at 0 or at full (a fade before ends within its 2 s).
        if receiver.wait_level(INTENSITY_ADDRESS, lambda v: v in (0, 255), time.monotonic() - 0.05, 6) is None:
            return "MIDI to DMX: the stage came to rest at neither 0 nor full"
        at_full = receiver.level(INTENSITY_ADDRESS) == 255
        cue, test, target = (1, lambda v: v < 255, 0) if at_full else (2, lambda v: v > 0, 255)
        time.sleep(random.uniform(0.05, 0.3))
        seen = play_go_and_see(player, receiver, cue, test, "latency", 5)
        if seen is not None:
            delays.append((seen[1] - seen[0]) * 1000)
            receiver.wait_level(INTENSITY_ADDRESS, lambda v, t=target: v == t, time.monotonic(), 6)
    unseen = len(player.unseen) - unseen_before
    if not delays:
        return "MIDI to DMX: nothing seen (%d GOs unseen)" % unseen
    return "MIDI to DMX (GO played to the first sACN frame of its fade): %s; GOs unseen: %d of %d" % (
        describe_delays(delays), unseen, samples)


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
    gos = []
    while time.monotonic() < end:
        gos.append((time.monotonic(), go(cue), player.go_tag("cpu", cue)))
        player.schedule(gos[-1:])
        time.sleep(min(2.2, max(0.0, end - time.monotonic())))
        cue = 3 - cue
    busy = (console.cpu_s() - c0) / (time.monotonic() - t0) * 100
    time.sleep(2.5)
    check_fading_gos(player, receiver, gos)
    return "CPU, all threads, share of one core: idle %.2f %%, fading cues %.2f %%" % (idle, busy)


# --- the run ------------------------------------------------------------------------------


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("program_dir")
    parser.add_argument("--window", action="store_true")
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--only", default="go-burst,latency,flood,clock,keys,cpu")
    parser.add_argument("--period", type=int, default=1024, help="the JACK server's period in frames")
    parser.add_argument("--async", dest="async_jack", action="store_true",
                        help="the JACK server in its usual asynchronous mode (a late client's cycle runs without it)")
    parser.add_argument("--children", help="a file to note each started process in (id and name, a line each)")
    return parser.parse_args()


def start_jack(program_dir, started, period, async_jack):
    """A JACK server of this run's own on the dummy backend; (process, its log)."""
    server = "bravinox-measure-%d" % os.getpid()
    os.environ["JACK_DEFAULT_SERVER"] = server
    os.environ["JACK_NO_AUDIO_RESERVATION"] = "1"
    # Periods of 1,024 frames (21 ms) unless asked: a non-real-time client
    # thread of a loaded machine keeps up with them far more often than with
    # shorter ones. In synchronous mode the server waits for a late client
    # (up to 2 s) instead of running the next cycle without it, which would
    # lose the late cycle's MIDI before the console saw it (--async shows that).
    jack_log = JackLog(os.path.join(program_dir, "jackd.log"))
    with open(jack_log.path, "w") as log:
        mode = [] if async_jack else ["--sync", "-t", "2000"]
        jackd = subprocess.Popen(["jackd", "-n", server, "--no-realtime"] + mode + ["-d", "dummy", "-r", "48000", "-p",
                                                                                   str(period)],
                                 stdout=log, stderr=subprocess.STDOUT)
    started(jackd)
    return jackd, jack_log


def start_display(started):
    """An Xvfb on a display number chosen at random, made this process's DISPLAY."""
    display = ":%d" % (100 + random.randrange(800))
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started(xvfb)
    os.environ["DISPLAY"] = display
    # Ready once it takes clients.
    end = time.monotonic() + 20
    while xvfb.poll() is None and time.monotonic() < end:
        if subprocess.run(["xdotool", "getmouselocation"], capture_output=True).returncode == 0:
            break
        time.sleep(0.1)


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
    console = mc.Console(args.program_dir, receiver.port, headless=not args.window)
    started(console.proc)
    if console.wait_line("MIDI on JACK", 0, 60) is None or not player.connect("bravinox-in:midi"):
        say("the console's MIDI port did not come:\n" + console.tail())
        return None
    if receiver.wait_level(INTENSITY_ADDRESS, lambda v: True, 0, 60) is None:
        say("no sACN from the console")
        return None
    if not console.started():
        say("the console did not start:\n" + console.tail())
        return None
    return console


def measure_typed_keys(console, receiver, wanted):
    """Keys first, on the demo as it starts: fixture 1 selected, its values typed."""
    if "latency" in wanted or "keys" in wanted:
        console.press("K*001K*143K*143", "SELECT FIXTURES")
    if "latency" in wanted:
        say(measure_key_latency(console, receiver, 40))
    if "keys" in wanted:
        say(measure_keys(console, receiver, 10000))


def prepare_cues(console, player, receiver, wanted):
    """The cues stored, and playback 1 flashing with the beats where a phase needs it."""
    say("storing the cues")
    if not store_cues(console, receiver, "latency" in wanted or "keys" in wanted) or \
            not settle_at(player, receiver, 2, 255):
        say("the cues were not stored:\n" + console.tail())
        return False
    beats = "flood" in wanted or "clock" in wanted
    if beats and not learn_beats(console, player, receiver):
        say("playback 1 does not flash with the beats:\n" + console.tail())
        return False
    return True


def measure_midi(console, player, receiver, jack_log, wanted, seconds):
    if "go-burst" in wanted:
        say(measure_go_burst(player, receiver, 2000))
    if "latency" in wanted:
        say(measure_midi_latency(player, receiver, 20))
    if "flood" in wanted:
        for line in measure_flood(console, player, receiver, jack_log, seconds, 1000, 300):
            say(line)
    if "clock" in wanted:
        say(measure_clock(console, player, receiver, jack_log, seconds, 300))
    if "cpu" in wanted:
        say(measure_cpu(console, player, receiver, 20))


def describe_unseen(player):
    """Every GO looked for whose effect did not show, by name."""
    lines = ["MSC GOs looked for on sACN: %d, unseen: %d%s" % (
        player.gos, len(player.unseen),
        "; played while the stage stood at their cue's level already (nothing to show): %d" % player.unshowable
        if player.unshowable else "")]
    lines += ["  %s: %s" % (tag, why) for tag, why in player.unseen]
    return lines


def finish(console, player, jack_log):
    for line in describe_unseen(player):
        say(line)
    say("JACK cycles the server said a client had not finished, the whole run: the player's %d, the console's "
        "input's %d (a client waits for the one before it in the cycle)" % (
            jack_log.late_cycles("midi-player"), jack_log.late_cycles("bravinox-in")))
    console.end()
    say("the MIDI player: " + (player.close() or "no last line"))
    lost = console.lines_with(LOSS_LINE)
    say("loss lines on the console's terminal, the whole run: %d%s" % (len(lost), "".join("\n  " + l for l in lost[:10])))


def main():
    args = parse_args()
    wanted = args.only.split(",")
    children = mc.Children(args.children)
    mc.end_on_signals()
    try:
        try:
            player_binary = build_player(args.program_dir)
        except RuntimeError as error:
            say(str(error))
            return 1
        jackd, jack_log = start_jack(args.program_dir, children.started, args.period, args.async_jack)
        if args.window:
            start_display(children.started)
        receiver = sacn_receiver.UniverseRecord(1)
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
        if "latency" in wanted:
            say(measure_go_key_latency(console, receiver, 20))
        measure_midi(console, player, receiver, jack_log, wanted, args.seconds)
        finish(console, player, jack_log)
        return 0
    finally:
        children.stop()


if __name__ == "__main__":
    sys.exit(main())
