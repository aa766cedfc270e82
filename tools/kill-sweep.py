#!/usr/bin/env python3
"""Kills the real console at file operations of a show LOAD, an UPDATE of a show
folder, an UPDATE of a floppy archive and a floppy LOAD, restarts it, and checks
that the data folder (and its backup, the show folder, the floppy) holds the old
show or the new one whole and that memories light the addresses of that show.

    tools/kill-sweep.py --killpoints PATH/killpoints.c [--step N] [--ops load,update]

The run build (make build-run) is taken from build/run. Every run gets a fresh
copy of the demo program directory and a floppy folder in a temporary folder,
its own sACN port (BRAVINOX_SACN), and is driven headless by keys on stdin. The
kill-point library (its README) numbers every file operation once the key
script touches its arm file; a dry run gives the count of points, then the
console is killed at point 1, 1 + step, ... and restarted without the library.
Prints one line per point that fails and a summary per operation; exit code 1
when any point failed.
"""
import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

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


def is_show_file(name):
    n = name.lower()
    if n.endswith(".lst"):
        return True
    return any(n == p or (p.endswith("-") and n.startswith(p) and n.endswith(".dat")) for p in SHOW_PATTERNS)


def folder_files(path, only_show=False):
    files = {}
    if not os.path.isdir(path):
        return files
    for name in os.listdir(path):
        full = os.path.join(path, name)
        if os.path.isfile(full) and (not only_show or is_show_file(name)):
            with open(full, "rb") as f:
                files[name.lower()] = f.read()
    return files


class Receiver:
    """The latest DMX of each universe, from the sACN packets sent to our port."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.dmx = {}
        self.running = True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while self.running:
            try:
                data, _ = self.sock.recvfrom(1024)
            except (socket.timeout, OSError):
                continue
            if len(data) < 126 or data[4:16] != b"ASC-E1.17\x00\x00\x00":
                continue
            universe = int.from_bytes(data[113:115], "big")
            count = int.from_bytes(data[123:125], "big") - 1
            self.dmx[universe] = bytes(data[126:126 + count])

    def level(self, universe, address):
        frame = self.dmx.get(universe, b"")
        return frame[address - 1] if address <= len(frame) else 0

    def close(self):
        self.running = False
        self.sock.close()


class Console:
    def __init__(self, run, receiver, preload=None, cut_at=None, log=None):
        env = dict(os.environ, BRAVINOX_HEADLESS="1", BRAVINOX_DRIVE_C=run.drive_c, BRAVINOX_DRIVE_A=run.floppy,
                   BRAVINOX_SACN="127.0.0.1:%d" % receiver.port, BRAVINOX_MIDI="off")
        env.pop("DISPLAY", None)
        if preload:
            env.update(LD_PRELOAD=preload, CUT_ROOT=run.drive_c, CUT_ARM=run.arm)
            if cut_at is not None:
                env["CUT_AT"] = str(cut_at)
            if log:
                env["CUT_LOG"] = log
        self.lines = []
        self.proc = subprocess.Popen([os.path.join(run.program, "bravinox")], cwd=run.program, env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for raw in self.proc.stdout:
            self.lines.append(raw.decode("latin-1").rstrip())

    def said(self, text):
        return any(text in line for line in self.lines)

    def wait_for(self, text, limit_s):
        end = time.time() + limit_s
        while time.time() < end:
            if self.said(text):
                return True
            if self.proc.poll() is not None:
                return self.said(text)
            time.sleep(0.05)
        return False

    def keys(self, text, pause_s=0.3):
        if self.proc.poll() is not None:
            return
        try:
            self.proc.stdin.write(text.encode("latin-1"))
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            pass
        time.sleep(pause_s)

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        if self.alive():
            self.proc.send_signal(signal.SIGINT)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Run:
    """A fresh program directory (a copy of the demo) and floppy."""

    def __init__(self, root, template):
        self.root = tempfile.mkdtemp(dir=root)
        self.drive_c = os.path.join(self.root, "c")
        self.program = os.path.join(self.drive_c, "bx")
        self.floppy = os.path.join(self.root, "a")
        self.arm = os.path.join(self.root, "arm")
        shutil.copytree(template, self.program, symlinks=True)
        os.makedirs(self.floppy)

    def data(self, *parts):
        return os.path.join(self.program, "data", *parts)

    def lay_out(self, folder, files):
        os.makedirs(folder, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def started(console):
    # The main screen is up once the first message of the show is shown.
    return console.wait_for("MESSAGE:", 60)


def number_keys(n):
    return "".join(str(d) for d in str(n))


def store_memories(console, receiver, memories):
    levels = {}
    for memory, fixture, percent in memories:
        console.keys("K*199" + number_keys(fixture) + "K*183" + number_keys(percent) + "\n", 0.8)
        levels[memory] = receiver.level(*INTENSITY[fixture])
        console.keys("K*193" + number_keys(memory) + "\n", 0.8)
    return levels


def recalled_levels(console, receiver, memories):
    """GET each memory on a fresh start (a dark stage); the intensity of every
    fixture of the table after each."""
    seen = []
    for memory, _, _ in memories:
        console.keys("K*194" + number_keys(memory) + "\n", 0.8)
        seen.append(tuple(receiver.level(*INTENSITY[f]) for f in sorted(INTENSITY)))
    return seen


def show_dialog(console, key_ctrl, medium, name):
    """SAVE (Ctrl+W) or LOAD (Ctrl+D) held a second, the medium, the name."""
    console.keys(key_ctrl, 1.6)
    console.keys(str(medium), 0.3)
    console.keys(key_ctrl, 0.5)
    console.keys("\x7f" * 8 + name + "\n", 0.5)


class Sweep:
    def __init__(self, args, root, template, preload):
        self.args = args
        self.root = root
        self.template = template
        self.preload = preload
        self.receiver = Receiver()
        self.old = self.make_show(OLD_MEMORIES)
        self.new = self.make_show(NEW_MEMORIES)

    def make_show(self, memories):
        run = Run(self.root, self.template)
        console = Console(run, self.receiver)
        if not started(console):
            sys.exit("kill-sweep: the console did not start")
        levels = store_memories(console, self.receiver, memories)
        console.stop()
        console = Console(run, self.receiver)
        started(console)
        seen = recalled_levels(console, self.receiver, memories)
        console.stop()
        show = {"data": folder_files(run.data()), "levels": levels, "seen": seen}
        run.remove()
        return show

    # ---- the operations: a layout, the keys, and the check after the restart

    def layout(self, op, run):
        if op in ("load", "floppy-load"):
            run.lay_out(run.data(), self.old["data"])
            # An older backup of the other show, and a file the new backup does not hold.
            older = {n: d for n, d in self.new["data"].items() if is_show_file(n)}
            older["older.dat"] = b"an older backup"
            run.lay_out(run.data("backup"), older)
            if op == "load":
                run.lay_out(run.data("SHOW1"), {n: d for n, d in self.new["data"].items() if is_show_file(n)})
        else:
            run.lay_out(run.data(), self.new["data"])
            if op == "update":
                run.lay_out(run.data("SHOW1"), {n: d for n, d in self.old["data"].items() if is_show_file(n)})

    def operate(self, op, console, run):
        if op == "load":
            show_dialog(console, "\x04", 1, "SHOW1")
        elif op == "floppy-load":
            show_dialog(console, "\x04", 2, "SHOWF")
        elif op == "update":
            show_dialog(console, "\x17", 1, "SHOW1")
            console.keys("\n", 0.5)   # UPDATE 'SHOW1'? ENTER
            console.keys("\x1b", 0.5)  # no optimizing
        else:
            show_dialog(console, "\x17", 2, "SHOWF")
            console.keys("\n", 0.5)   # UPDATE SHOWF ? ENTER
            console.keys("\x1b", 0.5)

    def floppy_archive(self, show):
        """The show saved to a floppy as SHOWF.cmp (a whole save, no cut)."""
        key = "archive_" + show
        if key not in self.__dict__:
            run = Run(self.root, self.template)
            run.lay_out(run.data(), getattr(self, show)["data"])
            console = Console(run, self.receiver)
            started(console)
            show_dialog(console, "\x17", 2, "SHOWF")
            console.keys("\x1b", 0.5)
            console.wait_for("MESSAGE:", 5)
            time.sleep(3)
            console.stop()
            with open(os.path.join(run.floppy, "SHOWF.cmp"), "rb") as f:
                self.__dict__[key] = f.read()
            run.remove()
        return self.__dict__[key]

    def prepare(self, op, run):
        self.layout(op, run)
        if op == "floppy-load":
            data = self.floppy_archive("new")
        elif op == "floppy-update":
            data = self.floppy_archive("old")
        else:
            return
        with open(os.path.join(run.floppy, "SHOWF.cmp"), "wb") as f:
            f.write(data)

    def state(self, op, run):
        """'old', 'new' or a text that says what is mixed."""
        if op in ("load", "floppy-load"):
            data = folder_files(run.data(), only_show=True)
            old = {n: d for n, d in self.old["data"].items() if is_show_file(n)}
            new = {n: d for n, d in self.new["data"].items() if is_show_file(n)}
            backup = folder_files(run.data("backup"))
            if data == old:
                older = {n: d for n, d in new.items()}
                older["older.dat"] = b"an older backup"
                return "old" if backup == older else "old show, backup mixed"
            if data == new:
                # The backup holds the old show; the older file of no data item stays.
                return "new" if backup == dict(old, **{"older.dat": b"an older backup"}) else "new show, backup mixed"
            return "data folder mixed: " + ", ".join(
                sorted(n for n in set(data) | set(old) | set(new) if data.get(n) not in (old.get(n), new.get(n))))
        if op == "update":
            show = folder_files(run.data("SHOW1"))
            old = {n: d for n, d in self.old["data"].items() if is_show_file(n)}
            new = {n: d for n, d in self.new["data"].items() if is_show_file(n)}
            if show == old:
                return "old"
            if show == dict(old, **new):
                return "new"
            return "show folder mixed: " + ", ".join(sorted(n for n in show if show[n] not in (old.get(n), new.get(n))))
        archive = os.path.join(run.floppy, "SHOWF.cmp")
        data = open(archive, "rb").read() if os.path.exists(archive) else b""
        if data == self.floppy_archive("old"):
            return "old"
        # The updated archive keeps no entry of the old one (every file written again).
        return "new" if len(data) > 0 and self.archive_reads_whole(data) else "floppy archive cut (%d bytes)" % len(data)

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

    def check(self, op, run, console):
        problems = []
        state = self.state(op, run)
        if state not in ("old", "new"):
            problems.append(state)
        left = [os.path.relpath(os.path.join(d, n), run.program) for d in (run.data(), run.data("backup"), run.floppy)
                if os.path.isdir(d) for n in os.listdir(d)
                if n.lower().endswith(WORK_ENDINGS) or n.lower() in ("temp.cmp", "commit.rec")]
        if left:
            problems.append("left: " + " ".join(sorted(left)))
        if op in ("load", "floppy-load") and state in ("old", "new"):
            show = self.old if state == "old" else self.new
            memories = OLD_MEMORIES if state == "old" else NEW_MEMORIES
            seen = recalled_levels(console, self.receiver, memories)
            if seen != show["seen"]:
                problems.append("memories light %s, the %s show lit %s" % (seen, state, show["seen"]))
        return state, problems

    def points(self, op):
        run = Run(self.root, self.template)
        self.prepare(op, run)
        log = os.path.join(run.root, "points.log")
        console = Console(run, self.receiver, self.preload, None, log)
        started(console)
        open(run.arm, "w").close()
        self.operate(op, console, run)
        time.sleep(4)
        console.stop()
        count = 0
        if os.path.exists(log):
            with open(log) as f:
                count = sum(1 for _ in f)
        state, problems = self.state(op, run), []
        run.remove()
        if state != "new":
            sys.exit("kill-sweep: the uncut %s did not make the new show (%s)" % (op, state))
        return count

    def cut_at(self, op, n):
        run = Run(self.root, self.template)
        self.prepare(op, run)
        console = Console(run, self.receiver, self.preload, n)
        started(console)
        open(run.arm, "w").close()
        self.operate(op, console, run)
        end = time.time() + 8
        while console.alive() and time.time() < end:
            time.sleep(0.1)
        killed = not console.alive()
        console.stop()
        console = Console(run, self.receiver)
        started(console)
        time.sleep(0.5)
        state, problems = self.check(op, run, console)
        console.stop()
        run.remove()
        return killed, state, problems


def program_template(build):
    """The demo program directory of the run build: the binary and its files."""
    skip = {"CMakeFiles", "CMakeCache.txt", "Makefile", "cmake_install.cmake", "tools", "src", "_deps"}
    template = tempfile.mkdtemp(prefix="kill-sweep-demo-")
    for name in os.listdir(build):
        if name in skip or name.endswith((".a", ".stamp", ".log", ".prn")) or name == "floppy":
            continue
        source = os.path.join(build, name)
        target = os.path.join(template, name)
        if os.path.isdir(source):
            shutil.copytree(source, target, symlinks=True)
        else:
            shutil.copy2(source, target)
    return template


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(REPO, "build", "run"))
    parser.add_argument("--killpoints", default=os.path.join(REPO, "..", "shared", "tools", "killpoints",
                                                              "killpoints.c"))
    parser.add_argument("--step", type=int, default=1, help="cut at every step-th point (1: every point)")
    parser.add_argument("--first", type=int, default=1, help="the first point")
    parser.add_argument("--ops", default="load,update,floppy-update,floppy-load")
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.build, "bravinox")):
        sys.exit("kill-sweep: no %s/bravinox (make build-run)" % args.build)
    root = tempfile.mkdtemp(prefix="kill-sweep-")
    preload = os.path.join(root, "killpoints.so")
    subprocess.run(["gcc", "-shared", "-fPIC", "-O2", "-o", preload, args.killpoints, "-ldl"], check=True)
    template = program_template(args.build)
    failed = 0
    try:
        sweep = Sweep(args, root, template, preload)
        for op in args.ops.split(","):
            total = sweep.points(op)
            ran = 0
            states = {}
            for n in range(args.first, total + 1, args.step):
                killed, state, problems = sweep.cut_at(op, n)
                ran += 1
                states[state] = states.get(state, 0) + 1
                if problems or not killed:
                    failed += 1
                    print("%s point %d/%d%s: %s" % (op, n, total, "" if killed else " (not killed)",
                                                  "; ".join(problems) or state), flush=True)
            print("%s: %d points, %d cut (step %d): %s" % (op, total, ran, args.step,
                                                           ", ".join("%s %d" % kv for kv in sorted(states.items()))),
                  flush=True)
    finally:
        shutil.rmtree(root, ignore_errors=True)
        shutil.rmtree(template, ignore_errors=True)
    print("kill-sweep: %s" % ("%d points failed" % failed if failed else "every point left the old show or the new one"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
