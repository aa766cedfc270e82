#!/usr/bin/env python3
"""Stores and saves inside cue 2's fade on a slow disk, on sACN. Started by
tools/measure-slow-disk.sh on a program directory of its own.

The console runs headless under strace, which makes every fsync and
fdatasync of it DELAY ms longer (a slow USB stick or card; --delay-ms 0 runs
it on the machine's own disk, without strace), and with --slow-calls each of
the other calls named too (write, openat, close, rename, unlink: a disk whose
page cache is full, whose journal holds every change of a name; strace is
then attached once the cues are stored, so that the start's many opens do
not slow it, and every call of the console stops for strace), its keys
from a pipe, its
sACN to a receiver of this script on a free loopback port. By keys, on the
demo show: cue 1 fixture 1's INTENSITY (universe 1, address 14) at 0, cue 2
at 255, each with the point cue's 2 s fade-in. Then, for each operation and
run: cue 1, then cue 2, and the operation's last key LEAD s into the fade
(a SAVE's questions come before: its dialog is opened as the fade starts and
its last key goes as soon as the question is up):

- memory: a memory store (K*193, the number, Enter);
- pointcue: a point cue store (TO-MEM CUE TO-MEM, a cue key, Enter, Enter);
- sequence: a memory stored as sequence A's step (TO-MEM F1 TO-MEM), fixture 2
  alone at 200 in the programmer (typed before the fade);
- save: SAVE internal under a new name, without OPTIMIZE (Esc);
- update: SAVE internal under the name of the last save (Enter), without OPTIMIZE;
- group: a group store (GROUP STORE held, GROUP 5, let go), the fixture selected;
- cuename: the name of the cue fading in (TEXT held with CUE, let go: its name asked as the fade
  starts, the name typed, then Enter).

Per fade: the longest run of packets with one level inside the fade (0 <
level < 255), the longest gap between packets from its first step to full,
and how far into the fade the operation's key went; the operation's message
confirms it was made (for a group store and a name, which say nothing, its
file written after the key). First a plain fade for comparison.

With --whole the stage runs the busy show (tools/busy-show-keys.txt) instead
of the fade, and SAVE, its UPDATE, LOAD and LOAD BACKUP are measured whole,
from the key that starts their file work to their last word: the SAVE from
Esc at OPTIMIZE until, once it said "SAVING TO INTERNAL DISK...", its
staging folder NAME.$$$ is gone and no record commit.rec waits (the
UPDATE's); LOAD (internal, the show of the first save) and LOAD BACKUP (the
show the last LOAD set aside; a LOAD is made first when none was) from Enter
on the name until the show they restart with says its first word (the first
message line after "LOADING NEW SHOW..." that is neither it again nor a
disk wait's "WAITING FOR THE DISK..."). Per command: the most equal packets
in a row of universe 1 and the stand-stills of 4 or more, the command's
length, and the longest stretch in it with no wait on the message line (from
a line that is no wait's, or the key, to the next line). The busy show
changes universe 1 at every frame; at rest it is measured first for
comparison.
Only the standard library (and tools/measure_console.py, tools/sacn_receiver.py).
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure_console as mc  # noqa: E402
import sacn_receiver  # noqa: E402
from measure_cd_end import ADDRESS, fade_figures, load_average  # noqa: E402  the same figures of a fade

SAVE = "\x17"  # Ctrl+W holds SAVE and lets it go
F1 = "\x1bOP"
OPERATIONS = ("memory", "pointcue", "sequence", "save", "update", "group", "cuename")  # in the fade
WHOLE_OPERATIONS = ("save", "update", "load", "backup", "floppy")  # floppy only when asked
WAIT_WORDS = "WAITING FOR THE DISK"
LOAD = "\x04"  # Ctrl+D holds LOAD and lets it go
HOLD_GROUP_STORE = "\x12"  # Ctrl+R
HOLD_TEXT = "\x14"  # Ctrl+T


def say(text):
    print(text, flush=True)


class Operation:
    """What is typed before the fade, and the last key with the sign that the operation was made."""

    def __init__(self, kind, n):
        self.kind, self.n = kind, n

    def before(self, console):
        """Keys up to the operation's last one; False when the console did not take them."""
        if self.kind == "sequence":
            # Fixture 2 alone at 200 (address 30): the step's memory is not empty.
            return console.press("K*077K*002K*134K*183200\n", "MESSAGE:")
        if self.kind in ("save", "update"):
            console.type(SAVE)
            time.sleep(1.1)
            console.type(SAVE)
            time.sleep(0.3)
            console.type("1")
            time.sleep(0.4)
            name = "SLOW%d" % self.n if self.kind == "save" else "SLOW0"
            typed = console.type("\x7f" * 8 + name + "\n")
            if self.kind == "update":
                if console.wait_line("UPDATE 'SLOW0'?", typed, 10) is None:
                    return False
                typed = console.type("\n")
            return console.wait_line("OPTIMIZE SHOWDATA?", typed, 10) is not None
        if self.kind == "cuename":
            typed = console.type(HOLD_TEXT + mc.CUE + HOLD_TEXT)
            if console.wait_line("GIVE THE NAME OF CUE", typed, 10) is None:
                return False
            console.type("SLOW%d" % self.n)
        return True

    def last_key(self):
        if self.kind == "memory":
            return "K*071K*193%d\n" % (150 + self.n)
        if self.kind == "pointcue":
            return mc.TO_MEM + mc.CUE + mc.TO_MEM + "K*%03d\n\n" % (3 + self.n)
        if self.kind == "sequence":
            return "K*071" + mc.TO_MEM + F1 + mc.TO_MEM
        if self.kind == "group":
            return "K*071" + HOLD_GROUP_STORE + "K*085" + HOLD_GROUP_STORE
        if self.kind == "cuename":
            return "\n"
        return "\x1b"  # no OPTIMIZE

    def file(self):
        """The file the operation writes, where no message says it was made."""
        return {"group": "groups.dat", "cuename": "cuemem.dat"}.get(self.kind)

    def sign(self):
        return {"memory": "WRITING MEMORY TO DISK", "pointcue": "IS IN USE", "sequence": "WRITING MEMORY TO DISK",
                "save": "SAVING TO INTERNAL DISK", "update": "SAVING TO INTERNAL DISK"}[self.kind]


def end_console(console):
    """K*999 ends the console (and strace with it); killed when it has not ended within 10 s."""
    try:
        console.type("\x1b\x1bK*999")
        console.proc.wait(10)
    except Exception:  # noqa: BLE001 - a console that would not end is stopped however it failed
        try:
            with open("/proc/%d/task/%d/children" % (console.proc.pid, console.proc.pid)) as f:
                for pid in f.read().split():
                    os.kill(int(pid), 9)
        except OSError:
            pass
        mc.end_process(console.proc)


def equal_runs(record, start, end):
    """The most equal packets in a row of universe 1 from start to end, and the runs of 4 or more: (most, count, packets in them)."""
    packets = record.since(start - 0.5, end)
    most, runs, held, run = 0, 0, 0, 1
    for before, p in zip(packets, packets[1:]):
        if p.levels == before.levels and p.at >= start:
            run += 1
            most = max(most, run)
            continue
        if run >= 4:
            runs, held = runs + 1, held + run
        run = 1
    if run >= 4:
        runs, held = runs + 1, held + run
    return most, runs, held


def show_dialog(console, key, name, medium="1"):
    """SAVE or LOAD held until it asks for the medium, the medium (1 internal, 2 the floppy), the name and Enter;
    the time of Enter."""
    typed = console.type(key)
    # Keys typed before (the busy show's stores, each waiting for a slow disk) are taken first.
    if console.wait_line("1=", typed, 300) is None:
        return None
    console.type(medium + key)
    time.sleep(0.4)
    console.type("\x7f" * 8 + name)
    time.sleep(0.2)
    return console.type("\n")


def save_ended(console, program_dir, name, since, limit_s):
    """The time a SAVE's last word came: after it said "SAVING TO INTERNAL DISK...", every file of the show folder
    written since the key (at `since`), its staging folder gone and no record commit.rec waiting."""
    data = os.path.join(program_dir, "data")
    wall_since = time.time() - (time.monotonic() - since) - 0.01
    if console.wait_line("SAVING TO INTERNAL DISK", since, limit_s) is None:
        return None
    end = time.monotonic() + limit_s
    while time.monotonic() < end:
        names = {n.upper(): n for n in os.listdir(data)}
        if name + ".$$$" not in names and "COMMIT.REC" not in names and name in names:
            folder = os.path.join(data, names[name])
            files = [os.path.join(folder, f) for f in os.listdir(folder)]
            if files and all(os.stat(f).st_mtime >= wall_since for f in files):
                return time.monotonic()
        time.sleep(0.02)
    return None


def say_timeline(console, record, start, end, show_wall=False):
    """Each stand-still of 4 packets or more and each message line from start to end, by its time since start
    (and, with show_wall, the wall clock's time, which a trace log's lines carry)."""
    events = [(t, "line: " + text) for t, text in message_lines(console, start, end)]
    packets = record.since(start, end)
    run_from = 0
    for i in range(1, len(packets) + 1):
        if i < len(packets) and packets[i].levels == packets[i - 1].levels:
            continue
        if i - run_from >= 4:
            events.append((packets[run_from].at, "%d equal packets (%.2f s)" %
                           (i - run_from, packets[i - 1].at - packets[run_from].at)))
        run_from = i
    for t, what in sorted(events):
        wall = "  (wall %.3f)" % (t + time.time() - time.monotonic()) if show_wall else ""
        say("  %7.2f s  %s%s" % (t - start, what, wall))


def busy_again(console):
    """The show a LOAD restarts with (saved under the busy show) holds its memories and sequence A's steps: the
    busy show again once sequence A runs (typed whole, its stores would ask to replace the memories)."""
    time.sleep(1.0)
    for keys in (F1, "K*221"):
        console.type(keys)
        time.sleep(0.6)


def message_lines(console, start, end):
    """The message lines the console printed from start to end: (time, text)."""
    with console.lock:
        return [(t, line.split("MESSAGE:", 1)[1].strip()) for t, line in console.lines
                if start <= t <= end and "MESSAGE:" in line]


def longest_unsaid(console, start, end):
    """The longest stretch from start to end in which the message line showed no disk wait: from the key or a
    line that is no wait's to the next line (or the end)."""
    longest, since = 0.0, start
    for t, text in message_lines(console, start, end) + [(end, WAIT_WORDS)]:
        if since is not None:
            longest = max(longest, t - since)
        since = None if text.startswith(WAIT_WORDS) else t
    return longest


def load_ended(console, key_at, limit_s):
    """The time of the first word of the show a LOAD restarts with: the first message line after "LOADING NEW
    SHOW..." that is neither it again nor a disk wait's; None when none came."""
    shown = console.wait_line("LOADING NEW SHOW", key_at, limit_s)
    if shown is None:
        return None
    end = time.monotonic() + limit_s
    while time.monotonic() < end and console.proc.poll() is None:
        for t, text in message_lines(console, shown + 0.001, time.monotonic()):
            if not text.startswith("LOADING NEW SHOW") and not text.startswith(WAIT_WORDS):
                return t


def floppy_save_ended(console, floppy, program_dir, name, since, limit_s):
    """The time a floppy SAVE's last word came: after it said "SAVING TO EXTERNAL DISK...", its archive NAME.cmp
    on the floppy written since the key (at `since`) and the work file data/temp.cmp gone."""
    wall_since = time.time() - (time.monotonic() - since) - 0.01
    if console.wait_line("SAVING TO EXTERNAL DISK", since, limit_s) is None:
        return None
    archive = os.path.join(floppy, name + ".cmp")
    end = time.monotonic() + limit_s
    while time.monotonic() < end:
        work = {n.upper() for n in os.listdir(os.path.join(program_dir, "data"))}
        if "TEMP.CMP" not in work and os.path.exists(archive) and os.stat(archive).st_mtime >= wall_since:
            return time.monotonic()
        time.sleep(0.02)
    return None


def run_whole(args, console, receiver, say_figures):
    """SAVE, UPDATE and LOAD under the busy show, each measured from its key to its last word."""
    from measure_long_work import busy_show  # noqa: E402  the busy show by its keys
    busy_show(console)
    time.sleep(2.0)
    t = time.monotonic()
    time.sleep(3.0)
    say_figures("at rest", *equal_runs(receiver, t, time.monotonic()), time.monotonic() - t)
    worst = 0
    saved = False
    loaded = False
    for kind in (args.only or WHOLE_OPERATIONS[:4]):
        for n in range(args.runs):
            name = {"update": "SLOW0", "load": "SLOW0", "backup": "BACKUP"}.get(kind, "SLOW%d" % n)
            if kind in ("update", "load", "backup") and not saved:
                # The show the updates replace and the loads take, saved once before.
                typed = show_dialog(console, SAVE, "SLOW0")
                if typed is None or console.wait_line("OPTIMIZE", typed, 60) is None:
                    return None
                t = time.monotonic()
                console.type("\x1b")
                if save_ended(console, args.program_dir, "SLOW0", t, 300) is None:
                    return None
                saved = True
                time.sleep(1.0)
            if kind == "backup" and not loaded:
                # The show LOAD BACKUP takes: the one a LOAD set aside.
                if show_dialog(console, LOAD, "SLOW0") is None or load_ended(console, time.monotonic(), 600) is None:
                    return None
                loaded = True
                busy_again(console)
                time.sleep(2.0)
            t = time.monotonic()
            if kind in ("load", "backup"):
                key_at = show_dialog(console, LOAD, name)
                if key_at is None:
                    return None
                ended = load_ended(console, key_at, 600)
                loaded = loaded or ended is not None
                if ended:
                    busy_again(console)
            elif kind == "floppy":
                # A new archive each run: no UPDATE question, the OPTIMIZE question answered Esc.
                name = "FLOP%d" % n
                typed = show_dialog(console, SAVE, name, "2")
                if typed is None or console.wait_line("OPTIMIZE", typed, 60) is None:
                    return None
                time.sleep(0.3)  # the question's tone
                key_at = console.type("\x1b")
                ended = floppy_save_ended(console, args.floppy, args.program_dir, name, key_at, 300)
            else:
                if show_dialog(console, SAVE, name) is None:
                    return None
                if kind == "update" and (console.wait_line("UPDATE '", t, 60) is None or not console.type("\n")):
                    return None
                if console.wait_line("OPTIMIZE", t, 60) is None:
                    return None
                time.sleep(0.3)  # the question's tone
                key_at = console.type("\x1b")
                ended = save_ended(console, args.program_dir, name, key_at, 300)
            if not ended:
                say("%s %d: no last word:\n%s" % (kind, n + 1, console.tail()))
                return None
            most, runs, held = equal_runs(receiver, key_at, ended)
            unsaid = longest_unsaid(console, key_at, ended)
            if args.timeline:
                say_timeline(console, receiver, key_at, ended, bool(args.trace_log))
            say_figures("%s %d" % (kind, n + 1), most, runs, held, ended - key_at, unsaid)
            worst = max(worst, most)
            time.sleep(2.0)
            saved = saved or kind == "save"
    return worst


def build_shim(directory):
    """tools/slow_disk_shim.c built into directory; its path."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "slow_disk_shim.c")
    library = os.path.join(os.path.abspath(directory), "slow_disk_shim.so")
    subprocess.run([os.environ.get("CC", "cc"), "-O2", "-shared", "-fPIC", "-o", library, source, "-ldl"], check=True)
    return library


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program_dir")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--delay-ms", type=int, default=150)
    parser.add_argument("--lead", type=float, default=0.3, help="s into the fade for the last key")
    parser.add_argument("--only", choices=OPERATIONS + ("load", "backup", "floppy"), action="append")
    parser.add_argument("--slow-calls", default="",
                        help="more calls made DELAY ms longer, by commas (write,openat,close,rename,unlink)")
    parser.add_argument("--timeline", action="store_true",
                        help="with --whole: each stand-still and message line of a command, by its time")
    parser.add_argument("--floppy", help="the folder that stands for the floppy (default: floppy in the program folder)")
    parser.add_argument("--children", help="a file to note each started process in (id and name, a line each)")
    parser.add_argument("--trace-log", help="strace's lines (the slowed calls, each thread's, on the wall clock) "
                                            "into this file; the timeline gives each line's wall time too")
    parser.add_argument("--from-start", action="store_true",
                        help="strace from the console's start, where only the slowed calls stop for it (attached "
                             "later, every call of every thread stops for strace, which no slow disk does); the "
                             "start is slowed too")
    parser.add_argument("--preload", action="store_true",
                        help="the calls slowed by a library preloaded into the console (tools/slow_disk_shim.c), "
                             "in the thread that makes them, from the start: no tracer stops any other call or "
                             "thread (strace, even from the start, stops every call of a thread that has made none "
                             "of the slowed ones, as the DMX senders); with --whole")
    parser.add_argument("--whole", action="store_true",
                        help="the busy show, and SAVE, UPDATE, LOAD and LOAD BACKUP measured from their key to their last word")
    args = parser.parse_args()
    if args.whole and "floppy" in (args.only or ()):
        args.floppy = args.floppy or os.path.join(args.program_dir, "floppy")
        os.makedirs(args.floppy, exist_ok=True)
        os.environ["BRAVINOX_DRIVE_A"] = args.floppy
    mc.end_on_signals()
    children = mc.Children(args.children)
    receiver = sacn_receiver.UniverseRecord(1)
    wrapper = []
    calls = ["fsync", "fdatasync"] + [c for c in args.slow_calls.split(",") if c and c not in ("fsync", "fdatasync")]
    tracing = ["strace", "-f", "-qq", "-o", args.trace_log or "/dev/null", "-e", "trace=" + ",".join(calls)]
    if args.trace_log:
        tracing[1:1] = ["-ttt"]
    for call in calls:
        tracing += ["-e", "inject=%s:delay_exit=%d" % (call, args.delay_ms * 1000)]
    if args.preload:
        if not args.whole or args.delay_ms <= 0:
            parser.error("--preload goes with --whole and a delay")
        args.from_start = True
        wrapper = ["env", "LD_PRELOAD=" + build_shim(args.program_dir), "SLOW_DISK_CALLS=" + ",".join(calls),
                   "SLOW_DISK_MS=%d" % args.delay_ms, "SLOW_DISK_LOG=" + (os.path.abspath(args.trace_log) if args.trace_log else "")]
    attach = args.delay_ms > 0 and len(calls) > 2 and not args.from_start
    if args.delay_ms > 0 and not attach and not args.preload:
        wrapper = tracing[:1] + ["--seccomp-bpf"] + tracing[1:]
    console = mc.Console(args.program_dir, receiver.port, headless=True, midi=False, wrapper=wrapper)
    children.started(console.proc)
    worst_held, worst_gap = 0, 0.0
    if not args.whole and "floppy" in (args.only or ()):
        parser.error("floppy is measured with --whole")
    if args.from_start and not args.whole:
        parser.error("--from-start goes with --whole")
    if args.whole and any(op not in WHOLE_OPERATIONS for op in (args.only or ())):
        parser.error("--whole measures save, update, load, backup and floppy")
    if not args.whole and any(op not in OPERATIONS for op in (args.only or ())):
        parser.error("load, backup and floppy are measured with --whole")
    try:
        if args.whole:
            return whole(args, console, receiver, children, tracing, attach)
        if receiver.wait_level(ADDRESS, lambda v: True, 0, 60) is None or \
                console.wait_line("MESSAGE:", 0, 60) is None:
            say("the console did not start:\n" + console.tail())
            return 1
        slowed = "fsync and fdatasync" + "".join(", " + c for c in args.slow_calls.split(",") if c)
        say("%s %d ms longer%s, load %s" % (slowed, args.delay_ms, " once the cues are stored" if attach else "",
                                            load_average()))
        console.type("K*001")
        for cue, level in ((1, 0), (2, 255)):
            if not mc.store_cue(console, receiver, cue, level):
                say("cue %d not stored:\n%s" % (cue, console.tail()))
                return 1
        console.press(mc.CLEAR * 2, "SELECT FIXTURES")
        console.type("K*001")
        if attach:
            children.started(subprocess.Popen(tracing + ["-p", str(console.proc.pid)]))
            time.sleep(1.0)  # every thread of the console taken
        if "update" in (args.only or OPERATIONS) and "save" not in (args.only or OPERATIONS):
            # The show the updates replace, saved once before.
            if not Operation("save", 0).before(console) or not console.press("\x1b", "SAVING TO INTERNAL DISK"):
                say("the show to update was not saved:\n" + console.tail())
                return 1
            time.sleep(2.0)
        runs = [("plain", 0)] + [(kind, n) for kind in (args.only or OPERATIONS) for n in range(args.runs)]
        for kind, n in runs:
            # With every call slowed a SAVE may hold the keys for a minute.
            if mc.go_to_cue(console, receiver, 1, 0, 180 if attach else 20) is None:
                say("cue 1 not reached:\n" + console.tail())
                return 1
            time.sleep(0.5)
            operation = Operation(kind, n) if kind != "plain" else None
            saving = kind in ("save", "update", "cuename")
            if kind == "sequence" and not operation.before(console):
                say("%s %d: the programmer was not set:\n%s" % (kind, n + 1, console.tail()))
                return 1
            typed = console.type(mc.CUE + "K*002" + mc.BANK_DOWN)
            if saving and not operation.before(console):
                say("%s %d: the dialog did not come:\n%s" % (kind, n + 1, console.tail()))
                return 1
            written = operation.file() if operation is not None else None
            if written is not None:
                written = os.path.join(args.program_dir, "data", written)
                mtime = os.stat(written).st_mtime_ns if os.path.exists(written) else None
            if operation is not None:
                time.sleep(max(0.0, typed + args.lead - time.monotonic()))
                key_at = console.type(operation.last_key())
            full = receiver.wait_level(ADDRESS, lambda v: v == 255, typed, 30)
            if full is None:
                say("cue 2 never reached full:\n" + console.tail())
                return 1
            if written is not None:
                time.sleep(2.0)
                made = os.path.exists(written) and os.stat(written).st_mtime_ns != mtime
            else:
                made = operation is None or console.wait_line(operation.sign(), key_at, 30) is not None
            time.sleep(2.0 if saving else 1.0)
            held, gap, _, first = fade_figures(receiver, typed, full)
            where = "" if operation is None else ", key %.2f s into the fade" % (key_at - first)
            if operation is not None:
                # How long after its key the operation's wait was said, if it was.
                said = console.line_after("WAITING FOR THE DISK", key_at)
                where += ", wait said %s" % ("%.2f s after the key" % (said - key_at) if said else "never")
            say("%s %d: longest level held %d packets, longest gap %.1f ms%s%s, load %s" %
                (kind, n + 1, held, gap, where, "" if made else " (NOT CONFIRMED)", load_average()))
            if operation is not None:
                worst_held, worst_gap = max(worst_held, held), max(worst_gap, gap)
            console.type("\x1b")
            time.sleep(0.5)
        ok = worst_held <= 2 and worst_gap <= 100.0
        say("worst in an operation: level held %d packets, gap %.1f ms (at most 2 and 100 ms: %s)" %
            (worst_held, worst_gap, "yes" if ok else "NO"))
        return 0
    finally:
        end_console(console)
        children.stop()


def whole(args, console, receiver, children, tracing, attach):
    # A start whose every open is slowed takes a minute or more.
    if console.wait_line("MESSAGE:", 0, 600 if args.from_start else 60) is None:
        say("the console did not start:\n" + console.tail())
        return 1
    # Its first words come before the start has read everything: the start has
    # ended once a key is answered.
    if args.from_start and not console.press(mc.CLEAR * 2, "SELECT FIXTURES", 600):
        say("the console's start did not end:\n" + console.tail())
        return 1
    slowed = "fsync and fdatasync" + "".join(", " + c for c in args.slow_calls.split(",") if c)
    if attach:
        children.started(subprocess.Popen(tracing + ["-p", str(console.proc.pid)]))
        time.sleep(1.0)  # every thread of the console taken
    say("%s %d ms longer, the busy show, load %s" % (slowed, args.delay_ms, load_average()))

    def say_figures(what, most, runs, held, length_s, unsaid_s=None):
        unsaid = "" if unsaid_s is None else ", longest stretch with no wait said %.1f s" % unsaid_s
        say("%s: %.1f s, most equal packets in a row %d, %d stand-stills of 4 or more (%d packets)%s, load %s" %
            (what, length_s, most, runs, held, unsaid, load_average()))

    worst = run_whole(args, console, receiver, say_figures)
    if worst is None:
        say("a command did not end:\n" + console.tail())
        return 1
    say("most equal packets in a row in a command: %d (at most 3: %s)" % (worst, "yes" if worst <= 3 else "NO"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
