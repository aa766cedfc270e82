#!/usr/bin/env python3
"""Kills the real console at file operations of a show LOAD, an UPDATE of a show
folder, an UPDATE of a floppy archive (with room for a second copy of it, and
without: floppy-update-full), a floppy LOAD and a fixture setup SAVE,
restarts it, and checks that the data folder (with its backup, the show folder,
the floppy) holds the old state or the new one whole and that memories light the
addresses of that show.

One more operation, start-copies, is the start itself on a data folder with
files the start keeps copies of (a defaults file of the wrong size, a threshold
file cut short) and a record it sets aside: killed at each point of the start,
then started again, every copy NAME.Knn there must hold the bytes it kept (no
partial copy), none kept twice, no work file left, and the second start must
name each copy on its message line.

    tools/kill-sweep.py [--jobs N] [--step N] [--first N] [--last N] [--points N,N] [--list] [--operations]
                        [--ops load,update,floppy-update,floppy-update-full,floppy-load,setup-save,start-copies]

The run build (make build-run) is taken from build/run and laid out once; every
run gets its own copy of it and a floppy folder in a temporary folder, its own
sACN port (BRAVINOX_SACN), and is driven headless by keys on stdin. The
kill-point library (tools/killpoints, built here with the C compiler; its
README) numbers every call that changes a file on drive C or the floppy once
the key script touches its arm file; a dry run gives the
points, then the console is killed at point first, first + step, ... (up to
last) on N runs at a time, and restarted without the library. --list prints the
dry run's points and stops; --operations prints the operations, one a line,
and stops (no console is started). Prints one line per point that fails and a
summary per operation; exit code 1 when any point failed.

Two operations refresh the data folder's backup (data/backup): a LOAD, before it
switches the new show in, and a fixture setup SAVE (here of an unchanged rig,
with another rig's older backup present), before it commits the rig; the points
whose path lies in data/backup are the backup refresh.
"""
import argparse
import contextlib
import os
import sys
import tempfile
import shutil
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sweep_common as sc  # noqa: E402

# Memories stored in each show: (memory, fixture, percent). The old show and the
# new one light other fixtures, so a mix of their files shows on the stage.
OLD_MEMORIES = [(12, 4, 60), (13, 7, 70), (14, 12, 80)]
NEW_MEMORIES = [(12, 7, 30), (13, 12, 40), (14, 4, 50)]
# Where a fixture's intensity goes out on the demo rig: (universe, address).
INTENSITY = {4: (1, 62), 7: (2, 14), 12: (2, 58)}

# Files of a show folder or a data folder that belong to a show (the data items).
SHOW_PATTERNS = ("setup.dat", "ch-", "values.def", "transp.dat", "soft.dat", "dimpatch.dat", "curve.dat",
                 "groupa.dat", "pre-", "def-", "presets.dat", "mem-", "gen-", "fig-", "mem.dat", "memthrsh.dat",
                 "memcues.dat", "cuemem.dat", "cueseq.dat", "cueplayb.dat", "cue-", "mid-", "groups.dat",
                 "submast.dat")
WORK_ENDINGS = (".da", ".de", ".ls", ".$$c", ".$$$", ".kep")
OLDER_BACKUP = {"older.dat": b"an older backup"}
# A file of a data item in the older backup that the current show lacks: the LOAD's backup removes it
# (a removal in data/backup, which a power cut must not undo once the load is made).
CLEARED_BACKUP = {"pre-pan.dat": b"an older backup's preset page"}
# The floppy of drive A: (1.44 MB, 2847 sectors of 512 bytes), and the file that fills it for an
# UPDATE without room for a second copy of the archive.
FLOPPY_SECTORS = 2847
FLOPPY_SECTOR_BYTES = 512
FLOPPY_FILLER = "filler.bin"
# What the start keeps copies of or sets aside (start-copies), and the copy each leaves.
START_DAMAGED = {"values.def": bytes([77]) * 4095, "memthrsh.dat": b"\xff" * 7069,
                 "commit.rec": b"no record the console writes"}
START_COPIES = {"values.k01": "values.def", "memthrsh.k01": "memthrsh.dat", "commit.k01": "commit.rec"}
# The start's own work files: a kept copy's, and its journal.
START_WORK = (".$$k", "start.rep")
# How long a dry run waits for a file call under way to come back.
CALL_LIMIT_S = 60
# Every operation, and what it does (--operations).
OPERATIONS = {
    "load": "a show LOAD from data/SHOW1, which refreshes data/backup",
    "update": "an UPDATE of the show folder data/SHOW1",
    "floppy-update": "an UPDATE of the floppy archive SHOWF.cmp, with room for a second copy",
    "floppy-update-full": "the same UPDATE on a floppy without room for a second copy",
    "floppy-load": "a LOAD of the floppy archive SHOWF.cmp",
    "setup-save": "a fixture setup SAVE of an unchanged rig, which refreshes data/backup",
    "start-copies": "the start on a data folder with files it keeps copies of and a record it sets aside",
}
# The backup of another rig that a fixture setup SAVE refreshes.
OTHER_RIG_BACKUP = {"setup.dat": b"another rig's setup", "ch-patch.dat": b"another rig's patch",
                    "values.def": b"another rig's defaults", "older.dat": b"an older backup"}


def is_show_file(name):
    n = name.lower()
    if n.endswith(".lst"):
        return True
    return any(n == p or (p.endswith("-") and n.startswith(p) and n.endswith(".dat")) for p in SHOW_PATTERNS)


def number_keys(n):
    return str(n)


def intensities(receiver):
    return tuple(receiver.level(*INTENSITY[f]) for f in sorted(INTENSITY))


def store_memories(console, receiver, memories):
    for memory, fixture, percent in memories:
        console.keys("K*199" + number_keys(fixture) + "K*183" + number_keys(percent) + "\n")
        receiver.wait_steady()
        mark = console.mark()
        console.keys("K*193" + number_keys(memory) + "\n")
        console.wait_for("MESSAGE:", 5, mark)
        time.sleep(0.3)


def recalled_levels(console, receiver, memories, expected=None):
    """GET each memory on a fresh start (a dark stage); the intensity of every
    fixture of the table after each. With expected levels, waits for those (else
    for steady levels)."""
    seen = []
    for i, (memory, _, _) in enumerate(memories):
        console.keys("K*194" + number_keys(memory) + "\n")
        if expected is not None:
            got = receiver.wait_until(lambda: intensities(receiver), expected[i], 3.0)
            if got != expected[i]:
                receiver.wait_steady()
                got = intensities(receiver)
        else:
            receiver.wait_steady(quiet_s=0.8)
            got = intensities(receiver)
        seen.append(got)
    return seen


def show_dialog(console, key_ctrl, medium, name):
    """SAVE (Ctrl+W) or LOAD (Ctrl+D) held until it asks for the medium, the medium, the name."""
    mark = console.mark()
    console.keys(key_ctrl)
    console.wait_for("1=", 15, mark)
    console.keys(str(medium) + key_ctrl + "\x7f" * 8 + name + "\n")


class Sweep:
    def __init__(self, work, template, preload):
        self.work = work
        self.template = template
        self.preload = preload
        self.archives = {}
        self.shows = {}
        self.limit_s = {}

    # The old show and the new one, each made when an operation first needs it (start-copies
    # needs only the old one).
    @property
    def old(self):
        return self.show("old")

    @property
    def new(self):
        return self.show("new")

    def show(self, which):
        if which not in self.shows:
            self.shows[which] = self.make_show(OLD_MEMORIES if which == "old" else NEW_MEMORIES)
        return self.shows[which]

    def console(self, run, **kw):
        receiver = sc.Receiver()
        console = sc.Console(run, receiver, **kw)
        console.receiver = receiver
        return console

    def end(self, console):
        try:
            return console.stop()
        finally:
            console.receiver.close()

    @contextlib.contextmanager
    def running(self, run, **kw):
        """A console on the run, ended however the block ends."""
        console = self.console(run, **kw)
        try:
            yield console
        finally:
            self.end(console)

    def make_show(self, memories):
        run = sc.Run(self.work, self.template)
        with self.running(run) as console:
            if not console.started():
                sys.exit("kill-sweep: the console did not start")
            store_memories(console, console.receiver, memories)
        with self.running(run) as console:
            console.started()
            seen = recalled_levels(console, console.receiver, memories)
        show = {"data": sc.folder_files(run.data()), "seen": seen}
        show["show"] = {n: d for n, d in show["data"].items() if is_show_file(n)}
        run.remove()
        if len(set(seen)) < len(seen) or not any(any(s) for s in seen):
            sys.exit("kill-sweep: the memories of a show do not tell apart: %s" % (seen,))
        return show

    # ---- the operations: a layout, the keys, and the check after the restart

    def layout(self, op, run):
        if op == "start-copies":
            run.lay_out(run.data(), dict(self.old["data"], **START_DAMAGED))
        elif op == "setup-save":
            run.lay_out(run.data(), self.old["data"])
            run.lay_out(run.data("backup"), OTHER_RIG_BACKUP)
        elif op in ("load", "floppy-load"):
            run.lay_out(run.data(), self.old["data"])
            # An older backup of the other show, and a file the new backup does not hold.
            run.lay_out(run.data("backup"), dict(self.new["show"], **OLDER_BACKUP, **CLEARED_BACKUP))
            if op == "load":
                run.lay_out(run.data("SHOW1"), self.new["show"])
        else:
            run.lay_out(run.data(), self.new["data"])
            if op == "update":
                run.lay_out(run.data("SHOW1"), self.old["show"])

    def operate(self, op, console):
        if op == "start-copies":
            return  # the start is the operation: armed before it
        if op == "setup-save":
            # SETUP held, 1: the fixture setup; SETUP held again, 1: SAVE (the rig unchanged).
            mark = console.mark()
            console.keys("\x10")
            console.wait_for("1=", 15, mark)
            console.keys("1\x10")
            console.wait_for("SETUP FIXTURES", 15, mark)
            console.keys("\x10", 1.3)
            console.keys("1\x10")
        elif op == "load":
            show_dialog(console, "\x04", 1, "SHOW1")
        elif op == "floppy-load":
            show_dialog(console, "\x04", 2, "SHOWF")
        else:
            name = "SHOW1" if op == "update" else "SHOWF"
            mark = console.mark()
            show_dialog(console, "\x17", 1 if op == "update" else 2, name)
            if console.wait_for("UPDATE", 15, mark):
                console.keys("\n")  # UPDATE NAME? ENTER
            mark = console.mark()
            if console.wait_for("OPTIMIZE", 15, mark):
                console.keys("\x1b")  # no optimizing

    def floppy_archive(self, show):
        """The show saved to a floppy as SHOWF.cmp (a whole save, no cut)."""
        if show not in self.archives:
            run = sc.Run(self.work, self.template)
            run.lay_out(run.data(), getattr(self, show)["data"])
            with self.running(run) as console:
                console.started()
                mark = console.mark()
                show_dialog(console, "\x17", 2, "SHOWF")
                if console.wait_for("OPTIMIZE", 15, mark):
                    console.keys("\x1b")
                archive = os.path.join(run.floppy, "SHOWF.cmp")
                end = time.time() + 20
                while time.time() < end and not (os.path.exists(archive) and not any(
                        n.lower().endswith(".$$c") for n in os.listdir(run.floppy))):
                    time.sleep(0.1)
                time.sleep(1.0)
            with open(archive, "rb") as f:
                self.archives[show] = f.read()
            run.remove()
        return self.archives[show]

    def prepare(self, op, run):
        self.layout(op, run)
        if op == "start-copies":
            open(run.arm, "w").close()  # the points count from the start's first write
        data = {"floppy-load": "new", "floppy-update": "old", "floppy-update-full": "old"}.get(op)
        if data:
            with open(os.path.join(run.floppy, "SHOWF.cmp"), "wb") as f:
                f.write(self.floppy_archive(data))
        if op == "floppy-update-full":
            # A floppy with room for the new archive only in the old one's place.
            with open(os.path.join(run.floppy, FLOPPY_FILLER), "wb") as f:
                f.write(bytes(self.filler_bytes()))

    def filler_bytes(self):
        """A file that leaves free on the floppy half the new archive's sectors."""
        clusters = lambda n: (n + FLOPPY_SECTOR_BYTES - 1) // FLOPPY_SECTOR_BYTES  # noqa: E731
        free = clusters(len(self.floppy_archive("new"))) // 2
        return (FLOPPY_SECTORS - clusters(len(self.floppy_archive("old"))) - free) * FLOPPY_SECTOR_BYTES

    def state(self, op, run):
        """'old', 'new' or a text that says what is mixed."""
        if op == "start-copies":
            kept = [n for n in START_COPIES if os.path.exists(run.data(n))]
            return "new" if len(kept) == len(START_COPIES) else "old" if not kept else "some kept"
        old = self.old["show"]
        # The new show only where the operation laid it out (a setup SAVE makes its own).
        new = self.new["show"] if op in ("load", "floppy-load", "update") else None
        if op == "setup-save":
            # The backup is refreshed in a commit of its own before the rig's: the refreshed
            # backup beside the rig not yet saved is whole too, the saved rig beside the older backup is not.
            data = sc.folder_files(run.data(), is_show_file)
            backup = sc.folder_files(run.data("backup"))
            if (data, backup) == self.saved_setup:
                return "new"
            if (data, backup) == (old, OTHER_RIG_BACKUP):
                return "old"
            if (data, backup) == (old, self.saved_setup[1]):
                return "backup new"
            data_state = "old" if data == old else "new" if data == self.saved_setup[0] else None
            backup_state = "old" if backup == OTHER_RIG_BACKUP else "new" if backup == self.saved_setup[1] else None
            return "data folder %s, backup %s: %s" % (data_state or "mixed", backup_state or "mixed", ", ".join(sorted(
                [n for n in set(data) | set(old) if data.get(n) not in (old.get(n), self.saved_setup[0].get(n))] +
                ["backup/" + n for n in set(backup) | set(OTHER_RIG_BACKUP)
                 if backup.get(n) not in (OTHER_RIG_BACKUP.get(n), self.saved_setup[1].get(n))])))
        if op in ("load", "floppy-load"):
            data = sc.folder_files(run.data(), is_show_file)
            backup = sc.folder_files(run.data("backup"))
            if data == old:
                return "old" if backup == dict(new, **OLDER_BACKUP, **CLEARED_BACKUP) else "old show, backup mixed"
            if data == new:
                # The backup holds the old show; the older file of no data item stays, the older
                # backup's preset page goes.
                return "new" if backup == dict(old, **OLDER_BACKUP) else "new show, backup mixed"
            return "data folder mixed: " + ", ".join(
                sorted(n for n in set(data) | set(old) | set(new) if data.get(n) not in (old.get(n), new.get(n))))
        if op == "update":
            show = sc.folder_files(run.data("SHOW1"))
            if show == old:
                return "old"
            if show == dict(old, **new):
                return "new"
            return "show folder mixed: " + ", ".join(sorted(n for n in show if show[n] not in (old.get(n), new.get(n))))
        archive = os.path.join(run.floppy, "SHOWF.cmp")
        data = open(archive, "rb").read() if os.path.exists(archive) else b""
        if data == self.floppy_archive("old"):
            return "old"
        # The updated archive keeps no entry of the old one (every file written again); its entries carry
        # the time of the save, so it is told by reading it whole at the new archive's size.
        new = self.floppy_archive("new")
        if len(data) == len(new) and self.archive_reads_whole(data):
            return "new"
        return "floppy archive neither (%d bytes)" % len(data)

    @staticmethod
    def archive_reads_whole(data):
        at = 0
        while at < len(data):
            if data[at:at + 4] != b"\x44\x48\x09\x02" or at + 26 > len(data):
                return False
            packed = int.from_bytes(data[at + 8:at + 12], "little")
            name = int.from_bytes(data[at + 24:at + 26], "little")
            at += 26 + name + packed
        return at == len(data)

    def check_start_copies(self, run, console, earlier):
        """After a start cut short and a whole one: every copy whole and named (by the start
        that made it, when it got so far, or the next), no work file left."""
        problems = []
        # The start is over once its journal is gone (a sign it gives after its reports).
        end = time.time() + 10
        while os.path.exists(run.data("start.rep")) and time.time() < end:
            time.sleep(0.05)
        files = sc.folder_files(run.data())
        for name, data in sorted(files.items()):
            if name in START_COPIES and data != START_DAMAGED[START_COPIES[name]]:
                problems.append("%s holds %d bytes, not the %d kept" % (name, len(data), len(
                    START_DAMAGED[START_COPIES[name]])))
            elif name.endswith(".k02"):
                problems.append(name + ": kept twice")
        left = [n for n in files if n.endswith(START_WORK) or n in ("commit.rec", "start.$$$")]
        if left:
            problems.append("left: " + " ".join(sorted(left)))
        # Every copy there named on the message line of the start after the cut.
        for name in sorted(n for n in START_COPIES if n in files):
            said_before = any(name.upper() in line for line in earlier if line.startswith("MESSAGE:"))
            if not said_before and not console.wait_for(name.upper(), 5):
                problems.append(name + " not named")
        return problems

    def check(self, op, run, console, earlier=()):
        """(state, problems) after the restart. earlier: the lines of the console before it (the dry
        run's or the cut one's). A subclass's check takes the same arguments."""
        problems = []
        state = self.state(op, run)
        if op == "start-copies":
            return state, self.check_start_copies(run, console, earlier)
        if state not in ("old", "new", "backup new"):
            problems.append(state)
        left = [os.path.relpath(os.path.join(d, n), run.program) for d in (run.data(), run.data("backup"), run.floppy)
                if os.path.isdir(d) for n in os.listdir(d)
                if n.lower().endswith(WORK_ENDINGS) or n.lower() in ("temp.cmp", "temp.old", "commit.rec")]
        if left:
            problems.append("left: " + " ".join(sorted(left)))
        if op in ("load", "floppy-load", "setup-save") and state in ("old", "new", "backup new"):
            show = self.old if state == "old" or op == "setup-save" else self.new
            memories = OLD_MEMORIES if show is self.old else NEW_MEMORIES
            seen = recalled_levels(console, console.receiver, memories, show["seen"])
            if seen != show["seen"]:
                problems.append("memories light %s, the %s show lit %s" % (seen, state, show["seen"]))
        return state, problems

    def dry_run(self, op):
        """The points of an uncut operation, and how long it took."""
        run = sc.Run(self.work, self.template)
        self.prepare(op, run)
        log = os.path.join(run.root, "points.log")
        with self.running(run, preload=self.preload, log=log) as console:
            console.started()
            begin = time.time()
            open(run.arm, "w").close()
            self.operate(op, console)
            # The operation is over once no new point came for 3 s, none of its calls under way: not
            # its first (with the power-cut model the library copies drive C before it logs it), nor
            # one whose "pre" or "half" point is the last (an fsync on a busy disk may take longer).
            last, since, under_way = -1, time.time(), True
            while time.time() - since < (CALL_LIMIT_S if under_way else 3.0) and console.alive():
                points = sc.read_points(log)
                if len(points) != last:
                    last, since = len(points), time.time()
                under_way = not points or points[-1][2] in ("pre", "half")
                time.sleep(0.2)
            took_s = since - begin
            ended = console.how_ended()
            if under_way and not ended:
                sys.exit("kill-sweep: the uncut %s %s in %d s" % (op, "made no point" if not points else
                         "did not come back from point %d (%s)" % (last, " ".join(points[-1][1:])), CALL_LIMIT_S))
        uncut_lines = console.lines
        points = sc.read_points(log)
        if ended:
            # A crash (the kill-point library's own among them) is no uncut operation.
            run.remove()
            sys.exit("kill-sweep: the console %s during the uncut %s, after point %d of it" % (ended, op, len(points)))
        if op == "setup-save":
            # What the setup SAVE leaves: the data folder's show files and the refreshed backup.
            self.saved_setup = (sc.folder_files(run.data(), is_show_file), sc.folder_files(run.data("backup")))
            if self.saved_setup[1] == OTHER_RIG_BACKUP:
                sys.exit("kill-sweep: the setup SAVE did not refresh the backup")
        with self.running(run) as console:
            console.started()
            state, problems = self.check(op, run, console, uncut_lines)
        run.remove()
        if state != "new" or problems:
            said = [line[9:] for line in uncut_lines if line.startswith("MESSAGE:")]
            sys.exit("kill-sweep: the uncut %s did not make the new show (%s); the console said: %s" % (
                op, "; ".join(problems) or state, " / ".join(said[-8:])))
        self.limit_s[op] = took_s + 10
        return points

    def cut_at(self, op, n, retry=True):
        run = sc.Run(self.work, self.template)
        self.prepare(op, run)
        with self.running(run, preload=self.preload, cut_at=n) as console:
            console.started()
            open(run.arm, "w").close()
            self.operate(op, console)
            ended = console.wait_exit(self.limit_s[op])
            how = console.how_ended()
        said = [line for line in console.lines if line.startswith("MESSAGE:")]
        killed = ended and console.killed_at_point()
        if not ended and retry:
            # Not killed: the point was never reached (the keys went astray on a busy machine); once more.
            run.remove()
            return self.cut_at(op, n, retry=False)
        cut_lines = console.lines
        with self.running(run) as console:
            console.started()
            state, problems = self.check(op, run, console, cut_lines)
        run.remove()
        if ended and not killed:
            # Ended, but not by the kill-point library: a crash, or an end of its own.
            problems.append("the console %s before the point" % how)
        if not killed:
            problems.append("the console said: " + " / ".join(line[9:] for line in said[-6:]))
        return killed, state, problems


def print_operations(operations):
    """--operations: each operation's name and what it does."""
    for name, about in operations.items():
        print("%-18s %s" % (name, about))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(sc.REPO, "build", "run"))
    parser.add_argument("--killpoints", default=sc.default_killpoints())
    parser.add_argument("--jobs", type=int, default=1, help="runs at a time")
    parser.add_argument("--step", type=int, default=1, help="cut at every step-th point (1: every point)")
    parser.add_argument("--first", type=int, default=1, help="the first point")
    parser.add_argument("--last", type=int, default=0, help="the last point (0: the operation's last)")
    parser.add_argument("--ops", default=",".join(OPERATIONS), help="one or more of %s, with commas" %
                        ", ".join(OPERATIONS))
    parser.add_argument("--points", default="", help="only these points (33,47,...)")
    parser.add_argument("--list", action="store_true", help="print the dry run's points and stop")
    parser.add_argument("--operations", action="store_true", help="print the operations and stop")
    args = parser.parse_args()
    if args.operations:
        print_operations(OPERATIONS)
        return 0
    unknown = [op for op in args.ops.split(",") if op not in OPERATIONS]
    if unknown:
        parser.error("--ops: no such operation: %s" % ", ".join(unknown))
    sc.run_build(args.build)
    work = tempfile.mkdtemp(prefix="kill-sweep-")
    preload = sc.build_killpoints(args.killpoints, work, build=args.build)
    template = sc.lay_out_template(args.build, work)
    failed = 0
    try:
        sweep = Sweep(work, template, preload)
        for op in args.ops.split(","):
            begin = time.time()
            points = sweep.dry_run(op)
            total = len(points)
            if args.list:
                for point in points:
                    print("%s %d %s %s %s" % ((op,) + point), flush=True)
                continue
            numbers = list(range(args.first, (args.last or total) + 1, args.step))
            if args.points:
                numbers = [int(n) for n in args.points.split(",")]
            states = {}

            def report(n, result):
                nonlocal failed
                killed, state, problems = result
                states[state] = states.get(state, 0) + 1
                if problems or not killed:
                    failed += 1
                    print("%s point %d/%d%s: %s" % (op, n, total, "" if killed else " (not killed)",
                                                  "; ".join(problems) or state), flush=True)

            sc.run_parallel(args.jobs, numbers, lambda n: sweep.cut_at(op, n), report)
            which = args.points or "%d..%d step %d" % (args.first, args.last or total, args.step)
            print("%s: %d points, %d cut (%s) in %.0f s: %s" % (
                op, total, len(numbers), which, time.time() - begin,
                ", ".join("%s %d" % kv for kv in sorted(states.items()))), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if not args.list:
        print("kill-sweep: %s" % ("%d points failed" % failed if failed else
                                  "every point left the old show or the new one"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
