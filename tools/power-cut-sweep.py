#!/usr/bin/env python3
"""A power cut at every file operation of a show operation, on the real console:
the state is rebuilt with everything not yet made durable lost, the console
started on it, and the data folder (with its backup, the show folder, the
floppy) checked to hold the old state or the new one whole.

    tools/power-cut-sweep.py [--jobs N] [--ops new-save,setup-save,load,update,...] [--list] [--operations]

The operation runs once under the kill-point library (tools/killpoints) with its
power-cut model on (CUT_MODEL): every call that changes a file on drive C or the
floppy is numbered, and the library records the state before the operation,
each file's content at its fsync or fdatasync, each folder's entries at its
fsync, and each file or folder made or emptied. For a cut at point K the state
is rebuilt from the events before K: a folder holds the entries of its last
durable record (a folder never synced keeps those it had before the operation;
one made during it and never synced, none), a file the content of its last one
(a file made or emptied and never synced is empty). Points that leave the same
state are started once. The state after the last point (the operation
finished) must be the new one.

The operations are those of tools/kill-sweep.py (load, update, floppy-update,
floppy-update-full, floppy-load, setup-save), new-save: a SAVE of the show
under a name that has no folder yet (SHOW2), and list: the timecode list saved
as LISTB on the timecode screen (F8, SAVE held, LISTB, Enter), which writes
data/LISTB.LST and bravinox.ini in the program directory together; old is no
LISTB.LST and the ini as it was, new the list the uncut save wrote and the ini
naming LISTB. clear-cue is a whole cue cleared (replace-sweep's clear-cue: cue 2
stored, named and given sequence A's step, then CLR held with its key on the
cue screen), which writes memcues.dat, cuemem.dat, cueseq.dat and cueplayb.dat
as one commit: old is the four files as they were, new as the uncut clear
wrote them; no kept copy NAME.Knn may be left, and a start that finds the
clear's commit.rec must name it ("THE LAST CUE CLEAR WAS ..."). memory-damaged is a
store into a record file the start found damaged, which writes the file whole:
mem.dat cut after its first 13 bytes (the start keeps its copy mem.k01, before
the operation), then memory 15 stored new (fixture 4 at 60 %); old is mem.dat
as cut, new mem.dat as the uncut store wrote it, and the start on the new one
must light fixture 4 at 60 % with GET MEMORY 15. kept-copy is a start on a data
folder whose curve.dat is one byte long (4097 bytes): the start keeps it as data/curve.k01 (written as
data/curve.$$k and renamed once whole) and names that copy; each state is checked as the power cut leaves it, without a start (a
start would make the copy again): old is no copy, new the copy whole, and the
finished start must leave it durable. The sweep checks that what it claims
to cover happens: the LOAD removes a file in data/backup (the older backup's
pre-pan.dat, which the current show lacks) and kept-copy renames its copy into data/curve.k01. The run build (make build-run) is
taken from build/run. Prints one line per state that fails, with the points
that lead to it, and a summary per operation; exit code 1 when any failed.
--operations prints the operations, one a line with what it does, and stops
(no console is started).

A new operation (another commit path) takes a name in OPERATIONS and its
branch in PowerCutSweep's layout, operate and state (check, where the restart
must show more than the files), and, where the sweep should make sure the
operation does what it claims, an entry in MUST_SEE.
"""
import argparse
import importlib.util
import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sweep_common as sc  # noqa: E402

_spec = importlib.util.spec_from_file_location("kill_sweep", os.path.join(sc.TOOLS, "kill-sweep.py"))
ks = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(ks)
_spec = importlib.util.spec_from_file_location("replace_sweep", os.path.join(sc.TOOLS, "replace-sweep.py"))
rs = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(rs)

NEW_SHOW = "SHOW2"
KEPT_DAMAGED = b"\x01" * 4097  # curve.dat one byte long: kept as curve.k01 at the start
LIST_INI_NEW = b"LIST LISTB\r\nAUTOPLAY NO\r\n"
# The files a whole cue cleared writes as one commit (operation 10), and what its start says of a cut one.
CUE_CLEAR_FILES = ("memcues.dat", "cuemem.dat", "cueseq.dat", "cueplayb.dat")
CUE_CLEAR_NAMED = "THE LAST CUE CLEAR WAS"
# A store into a record file the start found damaged: mem.dat cut after its header, memory 15 stored new
# with the old show's memory 12 (fixture 4 at 60 %), so that it lights what that memory lit.
DAMAGED_CUT_AT = 13
DAMAGED_MEMORY = (15,) + ks.OLD_MEMORIES[0][1:]

# Every operation, and what it does (--operations): kill-sweep's but the start's copies (kept-copy
# is the start here), and those of this sweep.
OPERATIONS = dict({name: about for name, about in ks.OPERATIONS.items() if name != "start-copies"}, **{
    "new-save": "a SAVE under a name with no folder yet (data/SHOW2)",
    "list": "the timecode list saved as LISTB: data/LISTB.LST and bravinox.ini together",
    "clear-cue": "a whole cue cleared: memcues.dat, cuemem.dat, cueseq.dat and cueplayb.dat as one commit",
    "memory-damaged": "memory 15 stored into a mem.dat the start found damaged: the file written whole",
    "kept-copy": "a start that keeps a damaged curve.dat as data/curve.k01",
})
DEFAULT_OPS = "new-save,setup-save,load,update"


# ------------------------------------------------------------------ the model's journal

def read_journal(model):
    """[(count, kind, id, argument)] in the order the library wrote them."""
    events = []
    with open(os.path.join(model, "journal")) as f:
        for line in f:
            parts = line.rstrip("\n").split(" ", 3)
            if len(parts) >= 3 and parts[0].isdigit():
                events.append((int(parts[0]), parts[1], parts[2], parts[3] if len(parts) > 3 else ""))
    return events


def read_entries(model, blob):
    """A folder's durable entries: [(type, id, mode, name, link target)]."""
    entries = []
    with open(os.path.join(model, blob), encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) >= 4:
                entries.append((fields[0], fields[1], int(fields[2], 8), fields[3],
                                fields[4] if len(fields) > 4 else ""))
    return entries


def state_at(model, events, k):
    """What a power cut at point k leaves: {root path: {relative path: entry}}, an entry
    ("d", mode) for a folder, ("f", mode, blob or None for empty) for a file, ("l", target)."""
    roots, folders, files = [], {}, {}
    for count, kind, ident, argument in events:
        if count >= k:
            break
        if kind == "root":
            roots.append((ident, argument))
        elif kind == "dir":
            folders[ident] = argument
        elif kind == "file":
            files[ident] = argument
        elif kind == "new":
            folders[ident] = None
            files[ident] = None
    state = {}
    for ident, path in roots:
        tree = {}

        def walk(folder_id, relative, depth):
            blob = folders.get(folder_id)
            if blob is None or depth > 32:
                return
            for kind, child, mode, name, target in read_entries(model, blob):
                rel = os.path.join(relative, name) if relative else name
                if kind == "d":
                    tree[rel] = ("d", mode)
                    walk(child, rel, depth + 1)
                elif kind == "f":
                    tree[rel] = ("f", mode, files.get(child))
                elif kind == "l":
                    tree[rel] = ("l", target)

        walk(ident, "", 0)
        state[path] = tree
    return state


def state_key(state):
    return tuple((root, tuple(sorted(tree.items()))) for root, tree in sorted(state.items()))


def write_tree(model, tree, folder):
    """Lays a rebuilt tree out in folder (emptied first); the binaries linked to their blobs."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for rel, entry in sorted(tree.items()):
        target = os.path.join(folder, rel)
        if entry[0] == "d":
            os.makedirs(target, exist_ok=True)
        elif entry[0] == "l":
            os.symlink(entry[1], target)
        else:
            os.makedirs(os.path.dirname(target), exist_ok=True)
            blob = os.path.join(model, entry[2]) if entry[2] else None
            if blob and os.path.basename(rel) in sc.BINARIES:
                os.link(blob, target)
            elif blob:
                shutil.copyfile(blob, target)
            else:
                open(target, "wb").close()
            os.chmod(target, entry[1])
    for rel, entry in tree.items():
        if entry[0] == "d":
            os.chmod(os.path.join(folder, rel), entry[1])


def point_ranges(numbers):
    """'3-7, 12' of a sorted list of point numbers."""
    ranges, start, last = [], None, None
    for n in numbers:
        if start is None:
            start = last = n
        elif n == last + 1:
            last = n
        else:
            ranges.append((start, last))
            start = last = n
    if start is not None:
        ranges.append((start, last))
    return ", ".join(str(a) if a == b else "%d-%d" % (a, b) for a, b in ranges)


# ------------------------------------------------------------------ the operations

class PowerCutSweep(ks.Sweep):
    """kill-sweep's operations, and the SAVE of a new show; the dry run records the model."""

    def __init__(self, work, template, preload):
        self.model = None
        self.list_new = None
        self.cue_old = self.cue_new = None
        self.damaged_new = None
        super().__init__(work, template, preload)

    def cue_made_whole(self):
        """The data folder with cue 2 stored, named and given sequence A's step (replace-sweep's
        clear-cue stage), made once."""
        if self.cue_old is None:
            run = sc.Run(self.work, self.template)
            with self.running(run) as console:
                if not console.started():
                    sys.exit("power-cut-sweep: the console did not start")
                rs.CueClear().prepare(console)
            self.cue_old = sc.folder_files(run.data())
            run.remove()
        return self.cue_old

    def cue_files(self, run):
        files = sc.folder_files(run.data())
        return tuple(files.get(n) for n in CUE_CLEAR_FILES)

    def console(self, run, **kw):
        if kw.get("preload") and self.model:
            kw["model"] = self.model
        return super().console(run, **kw)

    def layout(self, op, run):
        if op == "kept-copy":
            run.lay_out(run.data(), dict(self.old["data"], **{"curve.dat": KEPT_DAMAGED}))
            open(run.arm, "w").close()  # the start is the operation
        elif op == "new-save":
            run.lay_out(run.data(), self.new["data"])
        elif op == "memory-damaged":
            run.lay_out(run.data(), dict(self.old["data"], **{"mem.dat": self.damaged_memories()}))
        elif op == "clear-cue":
            run.lay_out(run.data(), self.cue_made_whole())
        elif op == "list":
            run.lay_out(run.data(), self.old["data"])
            with open(os.path.join(run.program, "bravinox.ini"), "rb") as f:
                self.list_ini_old = f.read()
        else:
            super().layout(op, run)

    def operate(self, op, console):
        if op == "kept-copy":
            return None
        if op == "clear-cue":
            # On the cue screen, CLR held with cue key 2 (Ctrl+L, K*002, Ctrl+L).
            rs.CueClear().stage(console)
            rs.CueClear().replace(console)
            return None
        if op == "memory-damaged":
            ks.store_memories(console, console.receiver, [DAMAGED_MEMORY])
            return None
        if op == "list":
            console.keys("\x1b[19~", 1.0)  # F8: the timecode screen
            mark = console.mark()
            console.keys("\x17")  # SAVE held a second
            console.wait_for("SAVE LIST", 5, mark)
            time.sleep(1.2)
            console.keys("\x17" + "\x7f" * 8 + "LISTB\n")
            return None
        if op != "new-save":
            return super().operate(op, console)
        mark = console.mark()
        ks.show_dialog(console, "\x17", 1, NEW_SHOW)
        if console.wait_for("OPTIMIZE", 15, mark):
            console.keys("\x1b")  # no optimizing

    def damaged_memories(self):
        """mem.dat of the old show cut after its header: the start reads it as damaged."""
        return self.old["data"]["mem.dat"][:DAMAGED_CUT_AT]

    def state(self, op, run):
        if op == "memory-damaged":
            memories = sc.folder_files(run.data()).get("mem.dat")
            if memories == self.damaged_memories():
                return "old"
            if self.damaged_new is None and memories:
                self.damaged_new = memories  # the dry run: what the uncut store wrote
            if memories == self.damaged_new:
                return "new"
            return "mem.dat %s" % ("missing" if memories is None else "of %d bytes, neither" % len(memories))
        if op == "kept-copy":
            copy = sc.folder_files(run.data()).get("curve.k01")
            return "old" if copy is None else "new" if copy == KEPT_DAMAGED else "curve.k01 of %d bytes" % len(copy)
        if op == "list":
            listed = sc.folder_files(run.data()).get("listb.lst")
            ini_path = os.path.join(run.program, "bravinox.ini")
            ini = open(ini_path, "rb").read() if os.path.isfile(ini_path) else b""
            if listed is None and ini == self.list_ini_old:
                return "old"
            if self.list_new is None and listed is not None and ini == LIST_INI_NEW:
                self.list_new = listed  # the dry run: what the uncut save wrote
            if listed is not None and listed == self.list_new and ini == LIST_INI_NEW:
                return "new"
            return "list %s, ini %r" % ("missing" if listed is None else "%d bytes" % len(listed), ini)
        if op == "clear-cue":
            seen = self.cue_files(run)
            if seen == tuple(self.cue_old.get(n) for n in CUE_CLEAR_FILES):
                return "old"
            if self.cue_new is None:
                self.cue_new = seen  # the dry run: what the uncut clear wrote
            if seen == self.cue_new:
                return "new"
            return "cue files mixed: " + ", ".join(n for n, old, new, got in zip(
                CUE_CLEAR_FILES, (self.cue_old.get(n) for n in CUE_CLEAR_FILES), self.cue_new, seen)
                if got not in (old, new))
        if op != "new-save":
            return super().state(op, run)
        folder = run.data(NEW_SHOW)
        show = sc.folder_files(folder)
        if not show:
            return "old"
        if show == self.new["show"]:
            return "new"
        return "show folder mixed: " + ", ".join(sorted(n for n in set(show) | set(self.new["show"])
                                                       if show.get(n) != self.new["show"].get(n)))

    def check(self, op, run, console, earlier=()):
        if op == "kept-copy":
            state = self.state(op, run)
            return state, [] if state in ("old", "new") else [state]
        state, problems = super().check(op, run, console, earlier)
        if op == "new-save" and os.path.isdir(run.data(NEW_SHOW)) and state == "old":
            problems.append("left: an empty folder data/%s" % NEW_SHOW)
        if op == "clear-cue":
            # A kept copy NAME.Knn: the start read one of the files as damaged.
            kept = [n for n in sc.folder_files(run.data()) if re.fullmatch(r".*\.k\d\d", n)]
            if kept:
                problems.append("kept copies: " + " ".join(sorted(kept)))
        if op == "memory-damaged" and state == "new":
            expected = self.old["seen"][0]
            lit = ks.recalled_levels(console, console.receiver, [DAMAGED_MEMORY], [expected])[0]
            if lit != expected:
                problems.append("memory %d lights %s, stored as %s" % (DAMAGED_MEMORY[0], lit, expected))
        return state, problems

    def record(self, op, model):
        """The dry run with the model recorded into model; its points."""
        self.model = model
        try:
            return self.dry_run(op)
        finally:
            self.model = None

    def check_state(self, op, model, state):
        """The console started on a rebuilt state: (state, problems)."""
        run = sc.Run(self.work, self.template)
        for root, tree in state.items():
            # The roots in CUT_ROOT's order: drive C, then the floppy.
            folder = run.drive_c if os.path.basename(root) == os.path.basename(run.drive_c) else run.floppy
            write_tree(model, tree, folder)
        if op == "kept-copy":
            # As the power cut left it: a start would make the copy anew.
            result = self.check(op, run, None)
            run.remove()
            return result
        if not os.path.exists(os.path.join(run.program, "bravinox")):
            run.remove()
            return "no program", ["the rebuilt drive C holds no bravinox"]
        # The clear's record found by the start: finished and named as a cue clear (operation 10).
        record_found = op == "clear-cue" and os.path.exists(run.data("commit.rec"))
        with self.running(run) as console:
            started = console.started()
            verdict, problems = self.check(op, run, console) if started else ("no start", ["the console did not start"])
            if started and record_found and not console.wait_for(CUE_CLEAR_NAMED, 5):
                problems = problems + ["the start found the clear's commit.rec but did not say \"%s ...\"" %
                                       CUE_CLEAR_NAMED]
        run.remove()
        return verdict, problems


# What an operation must do for the sweep to see what it claims: (call, path ending) of a point.
MUST_SEE = {
    "load": ("a removal in data/backup", lambda call, path: call in ("unlink", "unlinkat", "remove")
             and "/data/backup/" in path),
    "kept-copy": ("data/curve.k01 renamed into place", lambda call, path: call.startswith("rename")
                  and path.lower().endswith("/data/curve.$$k")),
    "clear-cue": ("cueplayb.dat's new copy renamed", lambda call, path: call.startswith("rename")
                  and "/data/cueplayb." in path.lower()),
    "memory-damaged": ("mem.dat's new copy renamed into place", lambda call, path: call.startswith("rename")
                       and "/data/mem." in path.lower() and not path.lower().endswith("/data/mem.dat")),
}


sc.check_overrides(PowerCutSweep)


def sweep_operation(sweep, op, work, jobs, listing):
    begin = time.time()
    model = os.path.join(work, "model-" + op)
    points = sweep.record(op, model)
    events = read_journal(model)
    total = len(points)
    if listing:
        # An event of count c is on the disk from the point after it (the call's "post").
        durable = {count + 1 for count, kind, _, _ in events if kind in ("dir", "file") and count > 0}
        for number, call, phase, path in points:
            print("%s %d %s %s %s%s" % (op, number, call, phase, path, "  (durable)" if number in durable else ""))
        return 0
    if op in MUST_SEE and not any(MUST_SEE[op][1](call, path) for _, call, _, path in points):
        print("%s: the operation made no point of %s, which the sweep checks" % (op, MUST_SEE[op][0]), flush=True)
        return 1
    # Every cut point, and the end (total + 1): the states they leave, each started once.
    by_state = {}
    states = {}
    for k in range(1, total + 2):
        state = state_at(model, events, k)
        key = state_key(state)
        by_state.setdefault(key, []).append(k)
        states[key] = state
    failed = 0
    verdicts = {}

    def report(key, result):
        nonlocal failed
        verdict, problems = result
        numbers = by_state[key]
        verdicts[verdict] = verdicts.get(verdict, 0) + len(numbers)
        if total + 1 in numbers and verdict != "new":
            problems = problems + ["the finished operation left %s" % verdict]
        if verdict not in ("old", "new", "backup new") or problems:
            failed += 1
            first = numbers[0]
            call = "%s %s %s" % points[first - 1][1:4] if first <= total else "the end"
            print("%s points %s (from %s): %s" % (op, point_ranges(numbers), call, "; ".join(problems) or verdict),
                  flush=True)

    sc.run_parallel(jobs, list(states), lambda key: sweep.check_state(op, model, states[key]), report)
    print("%s: %d points, %d states after a power cut, in %.0f s: %s" % (
        op, total, len(states), time.time() - begin,
        ", ".join("%s %d" % kv for kv in sorted(verdicts.items()))), flush=True)
    return failed


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(sc.REPO, "build", "run"))
    parser.add_argument("--killpoints", default=sc.default_killpoints())
    parser.add_argument("--jobs", type=int, default=1, help="consoles at a time")
    parser.add_argument("--ops", default=DEFAULT_OPS, help="one or more of %s, with commas" % ", ".join(OPERATIONS))
    parser.add_argument("--list", action="store_true", help="print the points (those that made something durable "
                                                            "marked) and stop")
    parser.add_argument("--operations", action="store_true", help="print the operations and stop")
    args = parser.parse_args()
    if args.operations:
        ks.print_operations(OPERATIONS)
        return 0
    unknown = [op for op in args.ops.split(",") if op not in OPERATIONS]
    if unknown:
        parser.error("--ops: no such operation: %s" % ", ".join(unknown))
    sc.run_build(args.build)
    work = tempfile.mkdtemp(prefix="power-cut-sweep-")
    preload = sc.build_killpoints(args.killpoints, work, build=args.build)
    failed = 0
    try:
        template = sc.lay_out_template(args.build, work)
        sweep = PowerCutSweep(work, template, preload)
        for op in args.ops.split(","):
            failed += sweep_operation(sweep, op, work, args.jobs, args.list)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if not args.list:
        print("power-cut-sweep: %s" % ("%d states failed" % failed if failed
                                       else "every power cut left the old show or the new one"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
