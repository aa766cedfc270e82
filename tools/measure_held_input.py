#!/usr/bin/env python3
"""Input that comes while a command waits for a disk that does not answer,
on the real program. Started by tools/measure-held-input.sh on a program
directory of its own.

The console runs headless, its keys from a pipe, its sACN to a receiver of
this script on a free loopback port; once the cues are stored, strace is
attached to it and holds the next fsync of the console HOLD s (the first of
the command that follows). By keys, on the demo show, fixture 1's INTENSITY
(universe 1, address 14) stored in cue 1 at 0, cue 2 at 255 and cue 3 at 128,
each with the point cue's 2 s fade-in.

- keys: the stage at cue 3; a memory store (K*071K*193160, Enter), and once
  its wait is said, cue 1's GO and cue 2's typed at once (K*073K*001K*002).
  Taken one a frame, cue 1's fade shows on sACN (a level below 128) before
  cue 2's rises; taken in one frame, the level only rises.
- midi: the stage at cue 1, the console's MIDI IN on a JACK server of this
  run's own (its dummy backend) and tools/midi_player.cpp; a SAVE internal
  under a new name (Esc at OPTIMIZE), and while its first fsync is held, 30 s
  of MIDI timecode (a quarter frame each 10 ms) and then a show-control GO of
  cue 2. The figures: when the wait was said and ended, when the GO was
  played, and when cue 2's fade began (never: the GO was lost).
- notes: as midi, on a memory store (the stage at cue 1, cue 2 at 255): once
  the store's wait is said, NOTES note-ons at one a millisecond (1,000, or
  8,000 with --notes) and then a show-control GO of cue 2. The figures: when
  the wait ended, and when cue 2's fade began; the console's lines that say
  MIDI was lost.
- jobs: the show's own jobs in a memory store's held fsync: cue 2 linked to
  cue 3 (1 s, the cue multiselect's LINK CUE), then the busy show typed
  (tools/busy-show-keys.txt: sequence A steps between two memories on cue
  1, a 2 s crossfade each). With the stage on cue 1, a store whose fsync is
  held; the sequence's steps (DISPLAY 2) before and in the wait. Then cue 2's
  GO and a store behind it, held so: when cue 3 followed on sACN (fixture 1's
  INTENSITY turning down from cue 2's rise toward 128), against the same GO
  with no wait, and what the console said of it after the wait.
- script: as keys, but 5,480 bytes of keys piped at once in the wait (a cue
  key, cue 1's GO 1,093 times, then cue 2's). The figures: when the wait
  ended, when cue 2's fade began (the frame that showed its GO, the last
  key) and when it reached full (its fade is 2 s); --hold 0 types the same
  keys with no wait, to compare.

Only the standard library (and tools/measure_console.py, measure_input.py,
sacn_receiver.py); needs strace, and for midi jackd, libjack with its headers
and a C++ compiler.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure_console as mc  # noqa: E402
import measure_input as mi  # noqa: E402
import sacn_receiver  # noqa: E402

SAVE = "\x17"  # Ctrl+W holds SAVE and lets it go
QUARTER_FRAMES = 3000  # 30 s at 25 fps
SHOW_GO_CUE_2 = "f0 7f 01 02 01 01 32 00 31 00 f7"  # cue "2", page "1"


def say(text):
    print(text, flush=True)


def hold_next_fsync(console, hold_s, children):
    """strace on the console: its next fsync returns hold_s later. The strace (to end once the hold is
    over, before another hold may attach)."""
    tracer = children.started(subprocess.Popen(["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                                       "inject=fsync:delay_exit=%d:when=1" % (hold_s * 1000000), "-p",
                                       str(console.proc.pid)]))
    time.sleep(1.5)  # every thread of the console taken
    return tracer


def end_hold(tracer):
    tracer.terminate()
    tracer.wait(10)


def store_cues(console, receiver, cues):
    console.type("K*001")
    for cue, level in cues:
        if not mc.store_cue(console, receiver, cue, level):
            say("cue %d not stored:\n%s" % (cue, console.tail()))
            return False
    return console.press(mc.CLEAR * 2, "SELECT FIXTURES")


def start_with_cues(args, children, cues):
    """A headless console, its universe 1 on a receiver, and whether it started and stored fixture 1's
    cues (cue, level each; what failed is said)."""
    receiver = sacn_receiver.UniverseRecord(1)
    console = mc.Console(args.program_dir, receiver.port, headless=True, midi=False)
    children.started(console.proc)
    if console.wait_line("MESSAGE:", 0, 60) is None:
        say("the console did not start:\n" + console.tail())
        return console, receiver, False
    return console, receiver, store_cues(console, receiver, cues)


def run_keys(args, children):
    console, receiver, ready = start_with_cues(args, children, ((1, 0), (2, 255), (3, 128)))
    try:
        if not ready:
            return 1
        if mc.go_to_cue(console, receiver, 3, 128, 20) is None:
            say("cue 3 not reached:\n" + console.tail())
            return 1
        hold_next_fsync(console, args.hold, children)
        stored = console.type("K*071K*193160\n")
        said = console.wait_line("WAITING FOR THE DISK", stored, 20)
        if said is None:
            say("the store's wait was not said:\n" + console.tail())
            return 1
        time.sleep(1.0)
        typed = console.type(mc.CUE + "K*001K*002")
        full = receiver.wait_level(mc.INTENSITY_1, lambda v: v == 255, typed, args.hold + 30)
        if full is None:
            say("cue 2 never reached full:\n" + console.tail())
            return 1
        levels = [receiver.level_of(p, mc.INTENSITY_1) for p in receiver.since(typed) if p.at <= full]
        moved = next((i for i, v in enumerate(levels) if v != 128), len(levels))
        shown = levels[moved:moved + 8]
        # Cue 1's fade falls from 128 until cue 2's turns the level up.
        cue_1_frames = 0
        while moved + cue_1_frames < len(levels) and levels[moved + cue_1_frames] < \
                (levels[moved + cue_1_frames - 1] if cue_1_frames > 0 else 128):
            cue_1_frames += 1
        say("keys: the wait said %.2f s after the store's key; the GOs typed 1 s later; after the wait the "
            "first levels %s: cue 1 shown %d frames%s" %
            (said - stored, shown, cue_1_frames, "" if cue_1_frames > 0 else " (NOT SHOWN)"))
        return 0 if cue_1_frames > 0 else 1
    finally:
        mc.end_process(console.proc)


def sequence_steps(console, since, until):
    """The times of sequence A's steps shown on DISPLAY 2 (its memory changed), since..until."""
    steps, last = [], None
    with console.lock:
        lines = [(t, line) for t, line in console.lines if since <= t <= until and line.startswith("DISPLAY 2: SEQ A")]
    for t, line in lines:
        memory = line.rsplit("|", 1)[-1].split()[0]
        if memory != last and last is not None:
            steps.append((t, memory))
        last = memory
    return steps


def link_followed(receiver, go, limit_s=6.0):
    """The time cue 3 followed cue 2's GO: the first packet after the GO whose level of fixture 1's
    INTENSITY is below the one before it, once it had risen; None when none came."""
    end = time.monotonic() + limit_s
    while time.monotonic() < end:
        levels = [(p.at, receiver.level_of(p, mc.INTENSITY_1)) for p in receiver.since(go)]
        rose = False
        for (_, before), (at, level) in zip(levels, levels[1:]):
            rose = rose or level > before
            if rose and level < before:
                return at
        time.sleep(0.05)
    return None


def run_jobs(args, children):
    import measure_long_work
    console, receiver, ready = start_with_cues(args, children, ((1, 0), (2, 255), (3, 20)))
    try:
        if not ready:
            return 1
        # Cues 2 and 3 chosen in the multiselect, linked 1 s (minutes, seconds, ms), no loop, all channels.
        for keys in ("K*073K*073", "K*002", "K*003", "K*240", "0K*1831K*1830\n", "\x1b", "\x1b", "\x1b"):
            console.type(keys)
            time.sleep(0.7)
        failed = 0
        # The link: cue 2's GO with no wait, then the same with a store held behind it.
        delays = []
        for held in (False, True):
            console.type(mc.CUE + "K*001")
            if receiver.wait_level(mc.INTENSITY_1, lambda v: v == 0, time.monotonic(), 10) is None:
                say("cue 1 did not darken the stage:\n" + console.tail())
                return 1
            time.sleep(1.0)
            tracer = hold_next_fsync(console, args.hold, children) if held else None
            go = console.type("K*002" + ("K*071K*193161\n" if held else ""))
            followed = link_followed(receiver, go)
            ended = console.wait_line("MEMORY 161 IS ", go, args.hold + 30) if held else None
            said = console.wait_line("WAITING FOR THE DISK", go, 1) if held else None
            if tracer is not None:
                end_hold(tracer)
            if followed is None:
                say("jobs, link: cue 3 did not follow%s:\n%s" % (" in the wait" if held else "", console.tail()))
                return 1
            delays.append(followed - go)
            if held:
                time.sleep(1.0)
                with console.lock:
                    lines = [(t, line) for t, line in console.lines if t >= go]
                shown = [(t, line) for t, line in lines if "C: 03" in line]
                say("jobs, link: cue 3 followed cue 2's GO %.2f s after it with no wait, %.2f s after it in a store's "
                    "wait (said %s s after the GO, ended %s s after it); the displays %s" % (
                        delays[0], delays[1], "%.2f" % (said - go) if said else "?",
                        "%.2f" % (ended - go) if ended else "?",
                        "showed cue 3 %.2f s after the GO (%s)" % (shown[0][0] - go, shown[0][1][:34]) if shown
                        else "did NOT show cue 3"))
                failed |= 0 if abs(delays[1] - delays[0]) < 0.15 and ended is not None and followed < ended else 1
            time.sleep(3.0)
        # The busy show's sequence is programmed on cue 1, where the stage goes first.
        console.type(mc.CUE + "K*001" + mc.BANK_DOWN)
        time.sleep(3.0)
        measure_long_work.busy_show(console)

        # The sequence steps on cue 1 through a store's held fsync.
        console.type(mc.CUE + "K*001")
        time.sleep(6.0)
        tracer = hold_next_fsync(console, args.hold, children)
        stored = console.type("K*071K*193160\n")
        said = console.wait_line("WAITING FOR THE DISK", stored, 20)
        ended = console.wait_line("MEMORY 160 IS IN USE", stored, args.hold + 30)
        end_hold(tracer)
        if said is None or ended is None:
            say("the store's wait was not said or did not end:\n" + console.tail())
            return 1
        time.sleep(3.0)
        steps = [t for t, _ in sequence_steps(console, stored - 6.0, ended + 3.0)]
        inside = [t for t in steps if stored <= t <= ended]
        gaps = [b - a for a, b in zip(steps, steps[1:])]
        say("jobs, sequence: the store's wait said %.2f s after its key, ended %.2f s after it; sequence A's steps "
            "at %s s from the key (%d in the wait), %s s apart" % (
                said - stored, ended - stored, ", ".join("%.2f" % (t - stored) for t in steps), len(inside),
                ", ".join("%.2f" % g for g in gaps)))
        failed |= 0 if inside and max(gaps) < 2.2 else 1

        return failed
    finally:
        mc.end_process(console.proc)


def run_midi(args, children):
    work = os.path.dirname(args.program_dir)
    player_binary = mi.build_player(work)
    jackd, jack_log = mi.start_jack(work, children.started, 1024, False)
    player = mi.start_player(player_binary, jackd, jack_log, children.started)
    if player is None:
        return 1
    receiver = sacn_receiver.UniverseRecord(1)
    console = mc.Console(args.program_dir, receiver.port, headless=True)
    children.started(console.proc)
    try:
        if console.wait_line("MIDI on JACK", 0, 60) is None or not player.connect("bravinox-in:midi") or \
                console.wait_line("MESSAGE:", 0, 60) is None:
            say("the console or its MIDI port did not come:\n" + console.tail())
            return 1
        if not store_cues(console, receiver, ((1, 0), (2, 255))):
            return 1
        if mc.go_to_cue(console, receiver, 1, 0, 20) is None:
            say("cue 1 not reached:\n" + console.tail())
            return 1
        hold_next_fsync(console, args.hold, children)
        console.type(SAVE)
        time.sleep(1.1)
        console.type(SAVE)
        time.sleep(0.3)
        console.type("1")
        time.sleep(0.4)
        typed = console.type("\x7f" * 8 + "HELD1\n")
        if console.wait_line("OPTIMIZE SHOWDATA?", typed, 10) is None:
            say("the SAVE's question did not come:\n" + console.tail())
            return 1
        saved = console.type("\x1b")
        said = console.wait_line("WAITING FOR THE DISK", saved, 20)
        start = time.monotonic() + 0.5
        lines = ["%.4f f1 %02x\n" % (start + i * 0.01, (i % 8) << 4) for i in range(QUARTER_FRAMES)]
        lines.append("%.4f %s go\n" % (start + QUARTER_FRAMES * 0.01 + 0.2, SHOW_GO_CUE_2))
        player.proc.stdin.write("".join(lines))
        player.proc.stdin.flush()
        risen = receiver.wait_level(mc.INTENSITY_1, lambda v: v > 0, saved, args.hold + 40)
        ended = None
        if said is not None:
            with console.lock:
                ended = next((t for t, line in console.lines if t > said and "MESSAGE:" in line), None)
        played = player.played.get("go")
        say("midi: the SAVE's wait said %s, ended %s, the GO played %s, cue 2's fade began %s (s after the "
            "SAVE's key)" % tuple("%.2f" % (t - saved) if t is not None else "never"
                                  for t in (said, ended, played, risen)))
        return 0 if risen is not None and played is not None and risen > played else 1
    finally:
        mc.end_process(console.proc)


def start_midi_console(args, children, receiver):
    """The console with its MIDI IN on a JACK server of this run's own; (console, player) or None."""
    work = os.path.dirname(args.program_dir)
    player_binary = mi.build_player(work)
    jackd, jack_log = mi.start_jack(work, children.started, 1024, False)
    player = mi.start_player(player_binary, jackd, jack_log, children.started)
    if player is None:
        return None
    console = mc.Console(args.program_dir, receiver.port, headless=True)
    children.started(console.proc)
    if console.wait_line("MIDI on JACK", 0, 60) is None or not player.connect("bravinox-in:midi") or \
            console.wait_line("MESSAGE:", 0, 60) is None:
        say("the console or its MIDI port did not come:\n" + console.tail())
        mc.end_process(console.proc)
        return None
    return console, player


def wait_ended(console, said):
    """The time of the first message after the wait's words (the line shown again)."""
    if said is None:
        return None
    with console.lock:
        return next((t for t, line in console.lines if t > said and "MESSAGE:" in line and
                     "WAITING FOR THE DISK" not in line), None)


def run_notes(args, children):
    receiver = sacn_receiver.UniverseRecord(1)
    started = start_midi_console(args, children, receiver)
    if started is None:
        return 1
    console, player = started
    try:
        if not store_cues(console, receiver, ((1, 0), (2, 255))):
            return 1
        if mc.go_to_cue(console, receiver, 1, 0, 20) is None:
            say("cue 1 not reached:\n" + console.tail())
            return 1
        hold_next_fsync(console, args.hold, children)
        stored = console.type("K*071K*193160\n")
        said = console.wait_line("WAITING FOR THE DISK", stored, 20)
        if said is None:
            say("the store's wait was not said:\n" + console.tail())
            return 1
        start = time.monotonic() + 0.2
        lines = ["%.4f 90 %02x 40\n" % (start + i * 0.001, i % 128) for i in range(args.notes)]
        lines.append("%.4f %s go\n" % (start + args.notes * 0.001 + 0.001, SHOW_GO_CUE_2))
        player.proc.stdin.write("".join(lines))
        player.proc.stdin.flush()
        risen = receiver.wait_level(mc.INTENSITY_1, lambda v: v > 0, stored, args.hold + 60)
        ended = wait_ended(console, said)
        played = player.played.get("go")
        lost = console.lines_with("LOST") + console.lines_with("lost")
        say("notes: %d notes then a GO of cue 2 in a store's wait; the wait said %s, the GO played %s, the wait "
            "ended %s, cue 2's fade began %s (s after the store's key): %s after the wait's end; lost: %s" %
            ((args.notes,) + tuple("%.2f" % (t - stored) if t is not None else "never"
                                   for t in (said, played, ended, risen)) +
             ("%.2f s" % (risen - ended) if risen is not None and ended is not None else "?",
              " / ".join(lost) if lost else "none said")))
        return 0 if risen is not None and played is not None and risen > played else 1
    finally:
        mc.end_process(console.proc)


def fade_began(receiver, since, full):
    """The time of the first packet of the rise that reached full at `full`:
    the frame that showed cue 2's GO."""
    if full is None:
        return None
    levels = [(p.at, receiver.level_of(p, mc.INTENSITY_1)) for p in receiver.since(since) if p.at <= full]
    first = len(levels) - 1
    while first > 0 and levels[first - 1][1] < levels[first][1]:
        first -= 1
    return levels[first + 1][0] if 0 < first < len(levels) - 1 else None


def run_script(args, children):
    receiver = sacn_receiver.UniverseRecord(1)
    console = mc.Console(args.program_dir, receiver.port, headless=True, midi=False)
    children.started(console.proc)
    script = "\x1b" * 5 + mc.CUE + "K*001" * 1093 + "K*002"
    try:
        if console.wait_line("MESSAGE:", 0, 60) is None:
            say("the console did not start:\n" + console.tail())
            return 1
        if not store_cues(console, receiver, ((1, 0), (2, 255), (3, 128))):
            return 1
        if mc.go_to_cue(console, receiver, 3, 128, 20) is None:
            say("cue 3 not reached:\n" + console.tail())
            return 1
        said = None
        if args.hold > 0:  # --hold 0: the same keys with no wait, to compare
            hold_next_fsync(console, args.hold, children)
            stored = console.type("K*071K*193160\n")
            said = console.wait_line("WAITING FOR THE DISK", stored, 20)
            if said is None:
                say("the store's wait was not said:\n" + console.tail())
                return 1
            time.sleep(1.0)
        typed = console.type(script)
        full = receiver.wait_level(mc.INTENSITY_1, lambda v: v == 255, typed, args.hold + 300)
        ended = wait_ended(console, said)
        began = fade_began(receiver, typed, full)
        since_end = (ended if ended is not None else typed)
        say("script: %d bytes of keys piped 1 s after the wait was said; the wait ended %s, cue 2's fade began %s, "
            "at full %s (s after the keys; its fade 2 s): its GO shown %s, at full %s after the %s" %
            ((len(script),) + tuple("%.2f" % (t - typed) if t is not None else "never" for t in (ended, began, full)) +
             tuple("%.2f s" % (t - since_end) if t is not None else "?" for t in (began, full)) +
             ("wait's end" if ended is not None else "keys",)))
        return 0 if full is not None else 1
    finally:
        mc.end_process(console.proc)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program_dir")
    parser.add_argument("--only", choices=("keys", "midi", "notes", "script", "jobs"), action="append")
    parser.add_argument("--hold", type=int, help="s the fsync is held (default 6 for keys and script, 35 for "
                        "midi, 8 for notes)")
    parser.add_argument("--notes", type=int, default=1000, help="notes before the GO in notes (default 1000)")
    parser.add_argument("--children", help="a file to note each started process in (id and name, a line each)")
    args = parser.parse_args()
    mc.end_on_signals()
    children = mc.Children(args.children)
    failed = 0
    try:
        for kind in args.only or ("keys", "midi", "notes", "script"):
            # Each on a copy of the program directory as it was laid out.
            work = tempfile.mkdtemp(prefix="held-input-")
            one = argparse.Namespace(**vars(args))
            one.program_dir = os.path.join(work, "program")
            shutil.copytree(args.program_dir, one.program_dir, symlinks=True)
            one.hold = args.hold if args.hold is not None else {"keys": 6, "script": 6, "midi": 35, "notes": 8,
                                                                "jobs": 8}[kind]
            run = {"keys": run_keys, "midi": run_midi, "notes": run_notes, "script": run_script, "jobs": run_jobs}[kind]
            try:
                failed |= run(one, children)
            finally:
                children.stop()
                shutil.rmtree(work, ignore_errors=True)
    finally:
        children.stop()
    return failed


if __name__ == "__main__":
    sys.exit(main())
