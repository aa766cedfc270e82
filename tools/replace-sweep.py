#!/usr/bin/env python3
"""Kills the console at every file operation of a store, restarts it and checks
that what the store changes is wholly old or wholly new:

  memory          REPLACE MEMORY of memory 15 (headless), checked on the DMX
  memory-again    the same REPLACE of memory 15 stored twice before: the new record goes into
                  the place of its first copy, which no entry names (mem.dat does not grow)
  memory-damaged  memory 15 stored new into a mem.dat cut after its header (13 bytes): the
                  start keeps its copy, and the store writes the whole file anew
  preset          a colour preset replace (in a window), checked on the DMX
  preset-name     a preset's new name (headless): presets.dat, no intent left
  pointcue        a point cue store (headless): cue 2's levels on the cue screen
  sequence        TO-MEM with a sequence key (headless): sequence A run, memory 3001
  transparency    the show's and a cue's transparent modes (headless): transp.dat
  default-values  the default values taken from the stage (headless): values.def, setup.dat
  list            a timecode list saved under a new name (headless): the list, bravinox.ini
  midi-codes      a cue's MIDI codes learned and stored (headless, MIDI through JACK): the
                  cue called by its note, cuemem.dat, cueseq.dat, cueplayb.dat
  clear-cue       a whole cue cleared, CLR held with its key (headless): its levels on the
                  cue screen, memcues.dat and the three cue files; a restart that finds
                  its commit.rec must say "THE LAST CUE CLEAR WAS ..."
  copy-cue        a cue copied over another with all 2000 cue memories in use (in a window):
                  the destination's levels on the cue screen, memcues.dat and the three cue
                  files

Every check also wants no work record (entry.rec, commit.rec, NAME.$$$ in data
or in the program directory) and no kept copy (NAME.Knn, a start that read
damage) left after the restart.

    tools/replace-sweep.py [--build build/run] [--killpoints PATH/killpoints.c]
                           [--only NAME,NAME] [--jobs N] [--first N] [--last N] [--list] [--uncut N]
                           [--operations]

--build is the run build (make build-run) whose program directory is laid out
once; every run gets its own copy in a temporary folder and its own sACN port
chosen at run time. --killpoints is the source of the kill-point library, built
here with gcc. The preset and copy-cue parts need Xvfb and xdotool (the preset keys are held
with Ctrl and a function key, which only the window latches): each of the N
runs at a time gets an Xvfb of its own on a display number chosen at random;
without them the preset part is skipped and said. The midi-codes part plays its
MIDI through a JACK server of its own for each of the N runs (dummy backend,
a server name of its own) and tools/midi_player.cpp, built here; without jackd
it is skipped and said.

Prints one line per point that fails and a summary per store; exit code 0
when every point left the old or the new state. A stage that did not come
about (a MIDI code the editor showed on another row, or never) is said as
STAGE FAILED, not as NEITHER. --uncut N runs the store N times to its end
with no kill instead: each must leave the new state. --operations prints the
stores above, one a line, and stops (no console is started).
"""
import argparse
import os
import queue
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sweep_common as sc  # noqa: E402


class StageFailed(Exception):
    """What a store works on did not come about as its stage says: no verdict on the store."""


class DryRunEnded(Exception):
    """The console ended by itself during the uncut store: no points to cut."""


def wait_levels(receiver, known=(), limit_s=3.0):
    """The levels once they are one of the known ones (else once they are steady).
    A known state must hold for half a second: a fade passes through the old
    levels on its way to the new ones."""
    end = time.time() + limit_s
    while time.time() < end:
        seen = receiver.snapshot()
        if seen in known:
            time.sleep(0.5)
            if receiver.snapshot() == seen:
                return seen
        time.sleep(0.03)
    return receiver.wait_steady()


class Store:
    """What every store has unless it says otherwise: headless, nothing made
    before the console is killed for the first time, nothing staged."""
    window = False

    def prepare(self, con):
        pass

    def stage(self, con):
        pass


def spot_1_at_full(con):
    """Fixture 1 at INTENSITY 255 in the programmer, the stage settled."""
    con.keys(SPOT_1_AT_FULL)
    con.receiver.wait_steady()


class MemoryReplace:
    """Fixture 1 at its defaults and INTENSITY 255, stored as memory 15; then
    every one of those functions changed and stored over it (REPLACE)."""
    name = "memory"
    window = False
    OLD = "K*001K*143K*143K*134K*183255\n"
    NEW = "K*001K*121K*18340\nK*123K*18360\nK*129K*18370\nK*130K*18380\nK*133K*18390\nK*134K*18351\n"

    def prepare(self, con):
        con.keys(self.OLD)
        con.receiver.wait_steady()
        mark = con.mark()
        con.keys("K*19315\n")  # TO-MEM 15: a new memory
        con.wait_for("MEMORY 15 IS IN USE", 5, mark)  # written (after "WRITING MEMORY TO DISK...")

    def stage(self, con):
        con.keys(self.NEW)
        con.receiver.wait_steady()

    def replace(self, con):
        mark = con.mark()
        con.keys("K*19315\n")
        if con.wait_for("REPLACE", 15, mark):
            con.keys("\n")  # REPLACE: Enter

    def check(self, con, known=()):
        con.keys("K*19415\n")  # GET MEMORY 15 on the empty programmer
        return wait_levels(con.receiver, known)


class MemoryReplaceAgain(MemoryReplace):
    """Memory 15 stored, then replaced by the same stage once: the first copy's
    place is free, and the REPLACE swept writes its record there."""
    name = "memory-again"
    AGAIN = "K*001K*143K*143K*134K*183200\n"

    def prepare(self, con):
        MemoryReplace.prepare(self, con)
        con.keys(self.AGAIN)
        con.receiver.wait_steady()
        self.replace(con)
        time.sleep(1.0)


class MemoryIntoDamagedFile(MemoryReplace):
    """mem.dat cut after its first 13 bytes while the console is down; the
    start keeps its copy (MEM.K01), and the first store, memory 15 new, writes
    the whole file anew. Old: memory 15 absent (GET MEMORY leaves the stage
    as it was); new: memory 15 as staged."""
    name = "memory-damaged"
    CUT_AT = 13

    def prepare(self, con):
        pass

    def after_prepare(self, data):
        path = os.path.join(data, "mem.dat")
        with open(path, "r+b") as f:
            f.truncate(self.CUT_AT)

    def replace(self, con):
        con.keys("K*19315\n")  # TO-MEM 15: a new memory, no question


class PresetReplace:
    """Colour preset 1 from fixture 1's stage, then the stage changed and preset 1
    stored again; checked by recalling it on fixture 1."""
    name = "preset"
    window = True

    def set_stage(self, con, level):
        con.xtype("K*001K*143K*143")
        for fader in ("125", "129", "130"):  # the colour wheel, focus, zoom
            con.xtype("K*%sK*183%d" % (fader, level))
            con.xkeys("Return")
        con.receiver.wait_steady()

    def store(self, con):
        con.xkeys("ctrl+F3", "ctrl+F9")
        con.xtype("K*001", pause_s=0.5)
        con.xkeys("ctrl+F9", "ctrl+F3", pause_s=0.5)

    def prepare(self, con):
        self.set_stage(con, 100)
        self.store(con)
        con.xtype("PONE")  # the name it asks for
        con.xkeys("Return", pause_s=1.0)

    def stage(self, con):
        self.set_stage(con, 30)

    def replace(self, con):
        self.store(con)
        con.xkeys("Return", pause_s=1.0)

    def check(self, con, known=()):
        con.xtype("K*001", pause_s=0.3)
        con.xkeys("ctrl+F9")
        con.xtype("K*001", pause_s=0.2)
        con.xkeys("ctrl+F9")
        return wait_levels(con.receiver, known)


class PresetNameChange(Store):
    """Colour preset 1 named, then named anew (TEXT held, PRESET 3, a name and
    Enter: the name written in place in presets.dat); checked in the files after
    the restart: presets.dat as a whole, and no intent (entry.rec) left."""
    name = "preset-name"

    def rename(self, con, text):
        mark = con.mark()
        con.keys("\x14K*153\x14")  # TEXT held (Ctrl+T), PRESET 3, TEXT let go
        if con.wait_for("GIVE THE NAME OF COLOR-PRESET 1", 10, mark):
            mark = con.mark()
            con.keys(text + "\n")
            con.wait_for("MESSAGE: MEMORY ", 10, mark)  # the main screen's message again: the name written

    def prepare(self, con):
        self.rename(con, "OLDOLDOLDOLDOLDO")

    def replace(self, con):
        self.rename(con, "NEWNEWNEWNEWNEWN")

    def check(self, con, known=()):
        data = con.run.data()
        files = sc.folder_files(data, lambda name: name.lower() in ("presets.dat", "entry.rec"))
        return [list(files.get("presets.dat", b"")), [1 if "entry.rec" in files else 0]]


# Work records and kept copies: a cut that leaves one of these after the restart
# left the store unfinished or read as damage.
def left_records(run):
    data = [n for n in sc.folder_files(run.data())
            if n in ("entry.rec", "commit.rec") or n.endswith(".$$$") or re.fullmatch(r".*\.k\d\d", n)]
    # The program directory too: a list save writes the ini file's new copy there.
    program = ["../" + n for n in sc.folder_files(run.program) if n.endswith(".$$$")]
    return tuple(sorted(data + program))


SPOT_1_AT_FULL = "K*001K*143K*143K*134K*183255\n"  # fixture 1 at its defaults, INTENSITY 255


class PointCueStore(Store):
    """Fixture 1 at INTENSITY 255 stored into point cue 2 (TO-MEM held with CUE,
    then cue key 2: Ctrl+K, K*073, Ctrl+K, K*002, Enter, Enter); checked by going
    to cue 2 on the cue screen after the restart, with no work record or kept
    copy (a start that read damage) left."""
    name = "pointcue"

    def stage(self, con):
        spot_1_at_full(con)

    def replace(self, con):
        con.keys("\x0bK*073\x0bK*002\n\n")

    def check(self, con, known=()):
        con.keys("K*073K*002")
        levels = wait_levels(con.receiver, tuple(k[:2] for k in known), 5.0)
        return tuple(levels) + (left_records(con.run),)


class SequenceStore(Store):
    """Fixture 1 at INTENSITY 255 appended to sequence A (TO-MEM held with its
    key: Ctrl+K, F1, Ctrl+K): memory 3001 stored and made the sequence's next
    step. Checked after the restart by running sequence A (F1, SEQUENCE RUN),
    then GET MEMORY 3001: the old state lights neither, the new one both; a
    memory stored without its step lights only the second."""
    name = "sequence"

    def stage(self, con):
        spot_1_at_full(con)
        con.keys("K*141", pause_s=0.3)  # CLEAR: the store takes the programmer, the stage keeps it

    def replace(self, con):
        con.keys("\x0b\x1bOP\x0b")

    def check(self, con, known=()):
        con.keys("\x1bOPK*221")  # sequence A, SEQUENCE RUN
        running = wait_levels(con.receiver, tuple(k[0:2] for k in known), 6.0)
        con.keys("K*221K*1943001\n")  # stopped; GET MEMORY 3001
        got = wait_levels(con.receiver, tuple(k[2:4] for k in known), 4.0)
        return tuple(running) + tuple(got) + (left_records(con.run),)


class TransparencyStore(Store):
    """The transparent modes of the show and of the current cue changed together
    in their editor (SHIFT held with CUE: Ctrl+A, K*073; EDIT ITEM on the first
    row and on the fourth; Enter, Ctrl+A); checked in the files after the
    restart: transp.dat holds both entries old or both new."""
    name = "transparency"

    def replace(self, con):
        con.keys("\x01K*073", pause_s=0.5)
        con.keys("K*228\x1b[B\x1b[B\x1b[BK*228", pause_s=0.3)
        con.keys("\n\x01", pause_s=0.5)

    def check(self, con, known=()):
        return (sc.folder_files(con.run.data()).get("transp.dat", b""), left_records(con.run))


class DefaultValuesStore(Store):
    """Fixture 1's INTENSITY 255 on stage taken into its default values (EDIT ITEM
    held with SELECT FUNCTIONS: Ctrl+E, K*143, Ctrl+E; TAKE OUTPUT, fixture 1,
    TAKE OUTPUT; SELECT FUNCTIONS writes them); checked in the files after the
    restart: values.def and setup.dat old or new whole."""
    name = "default-values"

    def stage(self, con):
        spot_1_at_full(con)

    def replace(self, con):
        con.keys("\x05K*143\x05", pause_s=0.5)
        con.keys("K*198K*001K*198", pause_s=0.5)
        con.keys("K*143", pause_s=0.5)

    def check(self, con, known=()):
        files = sc.folder_files(con.run.data())
        return (files.get("values.def", b""), files.get("setup.dat", b""), left_records(con.run))


class TimecodeListSave(Store):
    """The timecode list saved under a new name on the timecode screen (F8 opens
    it; SAVE held 1 s: Ctrl+W, a second, Ctrl+W; eight Backspaces, LISTB, Enter):
    data\\LISTB.LST written, and bravinox.ini names it as the list of the next
    start. Checked in the files after the restart."""
    name = "list"

    def stage(self, con):
        con.keys("\x1b[19~", pause_s=1.0)  # F8: the timecode screen

    def replace(self, con):
        mark = con.mark()
        con.keys("\x17")
        con.wait_for("SAVE LIST", 5, mark)
        time.sleep(1.2)
        con.keys("\x17" + "\x7f" * 8 + "LISTB\n", pause_s=1.0)

    def check(self, con, known=()):
        listed = sc.folder_files(con.run.data()).get("listb.lst", b"")
        with open(os.path.join(con.run.program, "bravinox.ini"), "rb") as f:
            ini = f.read()
        return (listed, ini, left_records(con.run))


CUE_FILES = ("cuemem.dat", "cueseq.dat", "cueplayb.dat")


# What the code editor says of a code it learned, headless: its row, the status's
# name and the code's words ("SCREEN: CUE-SELECTION: NOTE-ON  9000 - 3C40 - 0000").
LEARNED = re.compile(r"SCREEN: (CUE-SELECTION|SEQUENCE [A-D]|PLAYBACK \d+): \S+ +([0-9A-F]{2})00 - ([0-9A-F]{2})")


def code_of(message):
    """A MIDI message as the editor's words begin: its status and its first data byte."""
    return "%02X %02X" % (message[0], message[1])


def learned_codes(con, since):
    """(row, code) of every code the editor said it learned since the mark, in order."""
    return [(m.group(1), m.group(2) + " " + m.group(3)) for m in map(LEARNED.match, con.lines[since:]) if m]


class MidiCodesStore(Store):
    """Cue 2 (fixture 1 at INTENSITY 255) learns its MIDI codes in the editor
    (on cue 2: EDIT ITEM held with the MIDI key, Ctrl+E, K*233, Ctrl+E; a note
    on on the cue selection, a program change on sequence A, a note on on
    playback 1, with the cursor key K*173 between) and the MIDI key (K*233)
    stores them. Checked after the restart by playing the cue selection's
    note from cue 1 (cue 2's levels come, or stay away), and in the files:
    cuemem.dat, cueseq.dat and cueplayb.dat old or new whole."""
    name = "midi-codes"
    midi = True
    NOTE = (0x90, 0x3C, 0x40)

    def prepare(self, con):
        spot_1_at_full(con)
        con.keys("\x0bK*073\x0bK*002\n\n", pause_s=1.0)

    CODES = (("CUE-SELECTION", NOTE, "K*173"), ("SEQUENCE A", (0xC0, 0x05), "K*173K*173K*173K*173"),
             ("PLAYBACK 1", (0x90, 0x3E, 0x40), ""))

    def stage(self, con):
        con.keys("K*073K*002", pause_s=1.0)
        mark = con.mark()
        con.keys("\x05K*233\x05")
        if not con.wait_for("EDIT MIDI-CODES", 20, mark):
            raise StageFailed("the code editor did not open")
        time.sleep(0.3)
        # Each code is in the editor before the cursor moves on: a note that
        # the server passes on late lands on its own row all the same.
        for row, message, cursor_keys in self.CODES:
            self.learn(con, message, row)
            if cursor_keys:
                con.keys(cursor_keys, pause_s=0.5)
        # A straggler (a message played twice, the first late) would change a
        # row after it was checked: the rows as the editor last showed them.
        time.sleep(1.0)
        shown = dict((row, code) for row, code in learned_codes(con, mark))
        wanted = dict((row, code_of(message)) for row, message, _ in self.CODES)
        if shown != wanted:
            raise StageFailed("the editor shows %s, not %s" % (shown, wanted))

    @staticmethod
    def learn(con, message, row, tries=4, limit_s=5.0):
        """Plays the message until the editor says its row learned it: a message
        that an overrun of the JACK server lost under load is played again."""
        mark = con.mark()
        for _ in range(tries):
            con.midi.play(message)
            end = time.time() + limit_s
            while time.time() < end and con.alive():
                if (row, code_of(message)) in learned_codes(con, mark):
                    return
                time.sleep(0.02)
        raise StageFailed("the editor never showed %s on %s" % (code_of(message), row))

    def replace(self, con):
        mark = con.mark()
        con.keys("K*233")
        # The editor closes once the codes are written; a killed store ends sooner.
        end = time.time() + 20
        while time.time() < end and con.alive() and not self.left_editor(con, mark):
            time.sleep(0.02)

    @staticmethod
    def left_editor(con, mark):
        return any(line.startswith("MESSAGE:") and "EDIT MIDI-CODES" not in line for line in con.lines[mark:])

    def check(self, con, known=()):
        time.sleep(0.5)
        # The note again while the stage stands still: under load the server
        # may lose one, and a cue without the code stands still whatever comes.
        before = con.receiver.wait_steady()
        for _ in range(3):
            con.midi.play(self.NOTE)
            end = time.time() + 4.0
            while con.receiver.snapshot() == before and time.time() < end:
                time.sleep(0.05)
            if con.receiver.snapshot() != before:
                break
        levels = wait_levels(con.receiver, tuple(k[:2] for k in known), 5.0)
        files = sc.folder_files(con.run.data())
        return tuple(levels) + tuple(files.get(n, b"") for n in CUE_FILES) + (left_records(con.run),)


class CueClear(Store):
    """Cue 2 made whole: fixture 1 at INTENSITY 255 stored as its point cue
    (Ctrl+K, K*073, Ctrl+K, K*002, Enter, Enter), named (on cue 2: TEXT held
    with CUE, Ctrl+T, K*073, Ctrl+T, BRIDGE, Enter) and given sequence A's step
    (Ctrl+K, F1, Ctrl+K); then cleared on the cue screen with CLR held and its
    cue key (Ctrl+L, K*002, Ctrl+L). Checked after the restart by going to cue
    2, and in the files: memcues.dat, cuemem.dat, cueseq.dat and cueplayb.dat
    old or new whole. A restart that finds the clear's commit.rec must name it
    as a cue clear (its operation, 10)."""
    name = "clear-cue"
    record_named = "THE LAST CUE CLEAR WAS"

    def prepare(self, con):
        spot_1_at_full(con)
        con.keys("\x0bK*073\x0bK*002\n\n", pause_s=1.0)
        con.keys("K*073K*002", pause_s=1.0)
        mark = con.mark()
        con.keys("\x14K*073\x14", pause_s=0.5)
        con.wait_for("NAME", 5, mark)
        con.keys("BRIDGE\n", pause_s=0.5)
        con.keys("\x0b\x1bOP\x0b", pause_s=1.0)

    def stage(self, con):
        con.keys("K*073", pause_s=0.5)

    def replace(self, con):
        con.keys("\x0cK*002\x0c")

    def check(self, con, known=()):
        con.keys("K*073K*002")
        levels = wait_levels(con.receiver, tuple(k[:2] for k in known), 5.0)
        files = sc.folder_files(con.run.data())
        return tuple(levels) + tuple(files.get(n, b"") for n in ("memcues.dat",) + CUE_FILES) + (left_records(con.run),)


def limit_cue_files():
    """memcues.dat and cuemem.dat of a show with every one of the 2000 cue memories in
    use: point cue k (slots 1 to 2000: page 1 cue 1 point 1 is slot 1, cue 5 slot 41,
    cue 7 slot 61) on cue memory k, whose item puts fixture 1's INTENSITY (function
    record 14) at k modulo 256; each hold 3200 s, cue 5's 8 s; cue 5 named FIVE and
    cue 7 SEVEN. Laid out field by field as the console writes them."""
    memories = 2000
    memcues = bytearray(b"VERSION 6.30" + bytes(12 * memories))
    for k in range(1, memories + 1):
        offset = len(memcues)
        memcues[12 + (k - 1) * 12:24 + (k - 1) * 12] = struct.pack("<iii", offset, 1, 1)
        memcues += b"+-%04d-+" % k + struct.pack("<BHH", 1, 14, k % 256)
    slots = 11200
    cuemem = bytearray(b"VERSION 6.01" + bytes(27 * slots))
    names = {41: b"FIVE", 61: b"SEVEN"}
    for k in range(1, slots + 1):
        at = 12 + (k - 1) * 27
        if k > memories:
            cuemem[at + 23:at + 27] = struct.pack("<i", -1)
            continue
        offset = len(cuemem)
        cuemem[at:at + 21] = names.get(k, b"").ljust(21, b"\0")
        cuemem[at + 21:at + 27] = struct.pack("<BBi", 1, 1, offset)
        hold = 80 if k == 41 else 32000
        cuemem += b"+-%05d-+" % k + struct.pack("<B6sHBBHHHHHH", 1, bytes(6), k, 0, 0, 0, 0, 0, hold, 0, 0)
    return bytes(memcues), bytes(cuemem)


class CueCopy(Store):
    """A cue copied over another at the limit of 2000 cue memories (limit_cue_files):
    on the cue screen (K*073) COPY held with cue 5 (Ctrl+F1, K*005, Ctrl+F1), then
    TO-ITEM held with cue 7 (Ctrl+F2, K*007, Ctrl+F2) and Enter, in the window. The
    copy takes cue 7's own cue memory (61) for the copied list. Checked after the
    restart by going to cue 7 (address 14 at 61, old, or 41, new), and in the files:
    memcues.dat, cuemem.dat, cueseq.dat and cueplayb.dat old or new whole (cue 5
    among them, as it was). The window prints no message line, so what a restart says
    of the copy's commit.rec (a cue copy, its operation 11) is checked by CopyCut in
    tests/playback."""
    name = "copy-cue"
    window = True

    def prepare(self, con):
        memcues, cuemem = limit_cue_files()
        for name, data in (("memcues.dat", memcues), ("cuemem.dat", cuemem)):
            with open(os.path.join(con.run.data(), name), "wb") as f:
                f.write(data)

    def stage(self, con):
        con.xtype("K*073", pause_s=1.0)

    def replace(self, con):
        con.xkeys("ctrl+F1")
        con.xtype("K*005", pause_s=0.5)
        con.xkeys("ctrl+F1", "ctrl+F2")
        con.xtype("K*007", pause_s=0.5)
        con.xkeys("ctrl+F2", "Return", pause_s=1.0)

    def check(self, con, known=()):
        con.xtype("K*073K*007", pause_s=0.5)
        levels = wait_levels(con.receiver, tuple(k[:2] for k in known), 5.0)
        files = sc.folder_files(con.run.data())
        return tuple(levels) + tuple(files.get(n, b"") for n in ("memcues.dat",) + CUE_FILES) + (left_records(con.run),)


SCENARIOS = (MemoryReplace, MemoryReplaceAgain, MemoryIntoDamagedFile, PresetReplace, PresetNameChange, PointCueStore, SequenceStore, TransparencyStore,
             DefaultValuesStore, TimecodeListSave, MidiCodesStore, CueClear, CueCopy)


class MidiPeer:
    """A JACK server of its own (dummy backend, a name of its own) and
    tools/midi_player.cpp on it: what a run that needs MIDI plays into the
    console's MIDI IN. One for each run at a time."""

    def __init__(self, player, work, number):
        self.server = "bx-sweep-%d-%d" % (os.getpid(), number)
        self.env = {"JACK_DEFAULT_SERVER": self.server, "JACK_NO_AUDIO_RESERVATION": "1", "BRAVINOX_MIDI": "on"}
        env = dict(os.environ, **self.env)
        self.log = open(os.path.join(work, self.server + ".log"), "w")
        self.jackd = subprocess.Popen(["jackd", "-n", self.server, "--no-realtime", "-t", "2000", "-d", "dummy",
                                       "-r", "48000", "-p", "256"], stdout=self.log, stderr=subprocess.STDOUT, env=env)
        self.player = None
        self.answers = queue.Queue()
        for _ in range(40):
            time.sleep(0.5)
            if self.jackd.poll() is not None:
                return
            self.player = subprocess.Popen([player], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                           stderr=subprocess.DEVNULL, text=True, bufsize=1, env=env)
            first = self.player.stdout.readline()
            if first.startswith("ready"):
                threading.Thread(target=self.read, daemon=True).start()
                return
            self.player.wait()
            self.player = None

    def ready(self):
        return self.player is not None

    def read(self):
        for line in self.player.stdout:
            self.answers.put(line.strip())

    def wait_consoles_gone(self, limit_s=15):
        """Until no console's port is left on the server: a killed console's client stays a while, and a
        new console beside it would get another name."""
        env = dict(os.environ, **self.env)
        end = time.time() + limit_s
        while time.time() < end:
            ports = subprocess.run(["jack_lsp"], env=env, capture_output=True, text=True).stdout
            if "bravinox" not in ports:
                return True
            time.sleep(0.2)
        return False

    def connect(self):
        """The player's port on the console's MIDI IN; True once connected."""
        while not self.answers.empty():
            self.answers.get_nowait()
        self.player.stdin.write("connect bravinox-in:midi\n")
        try:
            while True:
                answer = self.answers.get(timeout=30)
                if answer.startswith(("connected", "not")):
                    return answer.startswith("connected")
        except queue.Empty:
            return False

    def play(self, message):
        """One message at once; back once it went into a period."""
        self.player.stdin.write("start now\n0 %s\nsync 1\n" % " ".join("%02x" % b for b in message))
        try:
            while not self.answers.get(timeout=10).startswith("synced"):
                pass
        except queue.Empty:
            pass
        time.sleep(0.2)

    def close(self):
        if self.player is not None:
            self.player.stdin.close()
            self.player.wait()
        self.jackd.terminate()
        self.jackd.wait()
        self.log.close()


def build_player(work):
    """tools/midi_player.cpp compiled into work; its path, or None with the compiler's complaint said."""
    binary = os.path.join(work, "midi_player")
    built = subprocess.run([os.environ.get("CXX", "c++"), "-O2", "-std=c++17", "-o", binary,
                            os.path.join(sc.TOOLS, "midi_player.cpp"), "-ljack", "-lpthread"],
                           capture_output=True, text=True)
    if built.returncode != 0:
        print("the MIDI player did not compile:\n" + built.stderr[-2000:], flush=True)
        return None
    return binary


class Sweep:
    def __init__(self, scenario, work, template, library, displays):
        self.scenario = scenario
        self.work = work
        self.template = template
        self.library = library
        self.displays = displays
        self.base = None
        self.old = self.new = None

    def start(self, run, display, **kw):
        receiver = sc.Receiver()
        # A run that needs MIDI holds a MIDI peer where a window run holds its display.
        peer = display if isinstance(display, MidiPeer) else None
        if peer is not None:
            display = None
            kw["more_env"] = peer.env
            peer.wait_consoles_gone()
        con = sc.Console(run, receiver, display=display, **kw)
        con.receiver = receiver
        con.run = run
        con.midi = peer
        if peer is not None:
            if con.wait_for("MIDI on JACK", 30):
                peer.connect()
            con.started()
        elif display is None:
            con.started()
        else:
            con.window_started()
        return con

    def end(self, con):
        code = con.stop()
        con.receiver.close()
        return code

    def fresh_run(self):
        run = sc.Run(self.work, self.template)
        shutil.rmtree(run.data())
        shutil.copytree(self.base, run.data())
        return run

    def levels_after_restart(self, run, display, known=(), record_named=None):
        """What the check sees after a restart; with record_named, also whether the start said it."""
        con = self.start(run, display)
        seen = self.scenario.check(con, known)
        named = record_named is None or con.said(record_named)
        self.end(con)
        return seen if record_named is None else (seen, named)

    def prepare(self):
        """The old state (stored, read back after a restart); a dry run of the replace: its points and the new state."""
        display = self.displays.get()
        try:
            run = sc.Run(self.work, self.template)
            con = self.start(run, display)
            if display is not None and not isinstance(display, MidiPeer) and con.window is None:
                self.end(con)
                return None
            self.scenario.prepare(con)
            self.end(con)
            # What a scenario does to the files while the console is down.
            getattr(self.scenario, "after_prepare", lambda data: None)(run.data())
            self.base = os.path.join(self.work, self.scenario.name + "-data")
            shutil.copytree(run.data(), self.base)
            self.old = self.levels_after_restart(run, display)
            run.remove()
            run = self.fresh_run()
            log = os.path.join(run.root, "points.log")
            con = self.start(run, display, preload=self.library, log=log)
            try:
                self.scenario.stage(con)
            except StageFailed:
                self.end(con)
                raise
            open(run.arm, "w").close()
            self.scenario.replace(con)
            time.sleep(1.0)
            ended = con.how_ended()
            self.end(con)
            points = sc.read_points(log)
            if ended:
                # A crash (the kill-point library's own among them) is no uncut store.
                raise DryRunEnded("the console %s during the uncut store, after point %d of it" % (ended, len(points)))
            self.new = self.levels_after_restart(run, display)
            run.remove()
            return points
        finally:
            self.displays.put(display)

    def cut_at(self, n):
        display = self.displays.get()
        try:
            run = self.fresh_run()
            con = self.start(run, display, preload=self.library, cut_at=n)
            try:
                self.scenario.stage(con)
            except StageFailed as failure:
                self.end(con)
                run.remove()
                return True, "STAGE FAILED (%s)" % failure
            open(run.arm, "w").close()
            self.scenario.replace(con)
            killed = con.wait_exit(5.0)
            how = con.how_ended()
            self.end(con)
            if killed and not con.killed_at_point():
                # Ended, but not by the kill-point library: a crash, or an end of its own.
                run.remove()
                return killed, "NEITHER (the console %s before the point)" % how
            # The store's record left by the cut: the restart must name what it finishes.
            record_named = getattr(self.scenario, "record_named", None)
            if not os.path.exists(os.path.join(run.data(), "commit.rec")):
                record_named = None
            seen = self.levels_after_restart(run, display, (self.old, self.new), record_named)
            if record_named is not None:
                seen, named = seen
                if not named:
                    run.remove()
                    return killed, "NEITHER (the start found its commit.rec but did not say \"%s ...\")" % record_named
            run.remove()
            return killed, self.verdict(seen)
        finally:
            self.displays.put(display)

    def uncut(self, _number):
        """The store once to its end, no kill point armed; (True, verdict) as cut_at gives it."""
        display = self.displays.get()
        try:
            run = self.fresh_run()
            con = self.start(run, display)
            try:
                self.scenario.stage(con)
            except StageFailed as failure:
                self.end(con)
                run.remove()
                return True, "STAGE FAILED (%s)" % failure
            self.scenario.replace(con)
            time.sleep(1.0)
            self.end(con)
            seen = self.levels_after_restart(run, display, (self.old, self.new))
            run.remove()
            return True, self.verdict(seen)
        finally:
            self.displays.put(display)

    def verdict(self, seen):
        """"old", "new" or NEITHER with the values that are neither."""
        if seen in (self.old, self.new):
            return "old" if seen == self.old else "new"
        detail = ", ".join(
            "part %d (a universe or a file) at %d: %s, old %s, new %s" % (u + 1, a + 1, seen[u][a], self.old[u][a], self.new[u][a])
            for u in range(len(seen)) for a in range(max(len(seen[u]), len(self.old[u])))
            if a < len(seen[u]) and a < len(self.old[u]) and a < len(self.new[u])
            and seen[u][a] not in (self.old[u][a], self.new[u][a]))
        return "NEITHER (%s)" % (detail[:400] or "each value old or new, together a mix of both")


def store_summaries():
    """name -> what it does, from the list at the top of this file (a store missing there: its
    class's first line)."""
    names = [s.name for s in SCENARIOS]
    summaries, name = {}, None
    for line in __doc__.splitlines():
        match = re.match(r"  (\S+)\s{2,}(\S.*)", line)
        if match and match.group(1) in names:
            name = match.group(1)
            summaries[name] = match.group(2)
        elif name and line.startswith(" " * 18) and line.strip():
            summaries[name] += " " + line.strip()
        else:
            name = None
    return {s.name: summaries.get(s.name) or (s.__doc__ or "").strip().split("\n")[0] for s in SCENARIOS}


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", "--program", dest="build", default=os.path.join(sc.REPO, "build", "run"))
    parser.add_argument("--killpoints", default=sc.default_killpoints())
    parser.add_argument("--only", help="one or more of %s, with commas" % ", ".join(s.name for s in SCENARIOS))
    parser.add_argument("--jobs", type=int, default=1, help="runs at a time")
    parser.add_argument("--first", type=int, default=1, help="the first point")
    parser.add_argument("--last", type=int, default=0, help="the last point (0: the replace's last)")
    parser.add_argument("--list", action="store_true", help="print the dry run's points and stop")
    parser.add_argument("--uncut", type=int, default=0, metavar="N",
                        help="instead of the points: the store N times with no kill, each must give the new state")
    parser.add_argument("--operations", action="store_true", help="print the stores and stop")
    args = parser.parse_args()
    if args.operations:
        for name, about in store_summaries().items():
            print("%-15s %s" % (name, about))
        sys.exit(0)
    names = [s.name for s in SCENARIOS]
    wanted = args.only.split(",") if args.only else names
    unknown = [n for n in wanted if n not in names]
    if unknown:
        parser.error("--only: no such operation: %s" % ", ".join(unknown))
    args.scenarios = [s() for s in SCENARIOS if s.name in wanted]
    return args


sc.check_overrides(*SCENARIOS, Sweep, MidiPeer)


def check_inputs(args):
    if not os.path.exists(os.path.join(args.build, "bravinox")):
        sys.exit("replace-sweep: no bravinox in %s (make build-run)" % args.build)
    if not os.path.exists(args.killpoints):
        sys.exit("replace-sweep: no kill-point library source at %s (--killpoints)" % args.killpoints)


def displays_for(scenario, jobs, servers, work):
    """A queue of displays for the runs at a time (None each, headless; a MIDI peer each where the store
    needs MIDI); None when a window or MIDI is needed and can't be had."""
    displays = queue.Queue()
    if getattr(scenario, "midi", False):
        player = build_player(work) if shutil.which("jackd") else None
        for number in range(jobs if player else 0):
            peer = MidiPeer(player, work, number)
            servers.append(peer)
            if peer.ready():
                displays.put(peer)
        return None if displays.empty() else displays
    if not scenario.window:
        for _ in range(jobs):
            displays.put(None)
        return displays
    for _ in range(jobs):
        xvfb, display = sc.start_xvfb()
        if xvfb is None:
            break
        servers.append(xvfb)
        displays.put(display)
    return None if displays.empty() else displays


def told_apart(sweep):
    """True when the dry run gave an old and a new state that differ (and DMX came)."""
    if sweep.old != sweep.new and any(sweep.old) and any(sweep.new):
        return True
    name = sweep.scenario.name
    print("%s: old state %s, new %s" % (name, [s[:16] for s in sweep.old], [s[:16] for s in sweep.new]))
    print("%s: the old and the new state can't be told apart (or no DMX came): nothing swept" % name, flush=True)
    return False


def point_name(point):
    # An operation on the folder itself (its commit) names no file.
    return "%s %s %s" % (point[1], point[2], point[3] if len(point) > 3 and point[3] else "(the folder)")


def sweep_points(sweep, points, args):
    """Every chosen point cut and checked; the number that failed."""
    name = sweep.scenario.name
    numbers = [p[0] for p in points if p[0] >= args.first and (args.last == 0 or p[0] <= args.last)]
    states = {}
    failed = 0
    begin = time.time()

    def report(n, result):
        nonlocal failed
        killed, verdict = result
        states[verdict[:7]] = states.get(verdict[:7], 0) + 1
        if verdict.startswith(("NEITHER", "STAGE")) or not killed:
            failed += 1
            print("%s point %d/%d %s: %s%s" % (name, n, len(points), point_name(points[n - 1]), verdict,
                                              "" if killed else " (not killed)"), flush=True)

    sc.run_parallel(args.jobs, numbers, sweep.cut_at, report)
    print("%s: %d points, %d cut in %.0f s: %s" % (name, len(points), len(numbers), time.time() - begin,
                                                  ", ".join("%s %d" % kv for kv in sorted(states.items()))),
          flush=True)
    return failed


def sweep_uncut(sweep, times, jobs):
    """The store the given number of times with no kill; the number that did not give the new state."""
    name = sweep.scenario.name
    states = {}
    failed = 0
    begin = time.time()

    def report(n, result):
        nonlocal failed
        verdict = result[1]
        states[verdict[:7]] = states.get(verdict[:7], 0) + 1
        if verdict != "new":
            failed += 1
            print("%s store %d/%d without a kill: %s" % (name, n, times, verdict), flush=True)

    sc.run_parallel(jobs, range(1, times + 1), sweep.uncut, report)
    print("%s: %d stores without a kill in %.0f s: %s" % (name, times, time.time() - begin,
                                                          ", ".join("%s %d" % kv for kv in sorted(states.items()))),
          flush=True)
    return failed


def sweep_scenario(scenario, args, work, template, library, servers):
    """One operation: its dry run, then every point; the number of points (or 1 for the whole) that failed."""
    displays = displays_for(scenario, args.jobs, servers, work)
    if displays is None:
        needs = "jackd and libjack's headers" if getattr(scenario, "midi", False) else "Xvfb and xdotool"
        print("%s: skipped (needs %s)" % (scenario.name, needs), flush=True)
        return 0
    sweep = Sweep(scenario, work, template, library, displays)
    try:
        points = sweep.prepare()
    except StageFailed as failure:
        print("%s: the dry run's stage failed (%s): nothing swept" % (scenario.name, failure), flush=True)
        return 1
    except DryRunEnded as ended:
        print("%s: %s: nothing swept" % (scenario.name, ended), flush=True)
        return 1
    if points is None:
        print("%s: no console window came: nothing swept" % scenario.name, flush=True)
        return 1
    if not told_apart(sweep):
        return 1
    if args.uncut:
        return sweep_uncut(sweep, args.uncut, args.jobs)
    if args.list:
        for point in points:
            print("%s %d %s %s %s" % ((scenario.name,) + point), flush=True)
        return 0
    return sweep_points(sweep, points, args)


def main():
    args = parse_args()
    check_inputs(args)
    work = tempfile.mkdtemp(prefix="replace-sweep-")
    library = sc.build_killpoints(args.killpoints, work, build=args.build)
    template = sc.lay_out_template(args.build, work)
    servers = []
    failed = 0
    try:
        for scenario in args.scenarios:
            failed += sweep_scenario(scenario, args, work, template, library, servers)
    finally:
        for server in servers:
            if isinstance(server, MidiPeer):
                server.close()
            else:
                server.terminate()
                server.wait()
        shutil.rmtree(work, ignore_errors=True)
    if not args.list or failed:
        print("replace-sweep: %s" % ("%d points failed" % failed if failed else "every point left the old or the new state"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
