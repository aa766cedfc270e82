#!/usr/bin/env python3
"""Starts the console headless on every file of the demo's data folder damaged
four ways, and tells for each start what the console made of the file.

The data folder is the one a first start of the demo program directory
(build/run, after `make build-run`) leaves. Each file in turn is made one byte
short, one byte long, all zero bytes, or given a random second half (the same
random bytes at every run), in a fresh copy of the program directory, and the
console is started on it with BRAVINOX_HEADLESS=1, sACN and MIDI off and
BRAVINOX_DRIVE_C on the copy. Once the main screen's messages are quiet the
console gets Ctrl-C. Each start is then one of:

  taken       no message names the file, and it is on disk as damaged
  msg+copy    a message names the file and a copy NAME.Knn that holds the
              damaged bytes
  FAULT       anything else: the file changed or went without a copy, a copy
              not named, a message without a copy, a start that crashed or
              did not reach its main screen

With --grown a fifth damage: the file grown to 4 GiB + 1 byte with zero bytes
(a sparse file, nothing on disk), as a record that named a position far past
the end once grew mem.dat to 4 GiB. The start must then also keep its peak
resident size (VmHWM, read before the Ctrl-C) under 100 MB, reach its main
screen within SLOW_S (5) seconds more than the clean folder's start, and a second
start on the same folder must keep no second copy: otherwise a FAULT.

With --special the file's name is held by what is no file: a FIFO, a socket,
a device (a link to /dev/zero) and a folder; or by the file without its read
permission (the console then run as user 65534 when the sweep runs as root,
whom no permission stops). The start must not wait on it, must set it aside
as NAME.Knn (named "... NOT A FILE, SET ASIDE AS ...", "NOT READABLE, SET
ASIDE AS ...", an unreadable file's bytes as they were: verdict `aside`),
and answers Y where the start then asks to initialise the file; the same
limits of time and memory hold.

For every start the time to the running show (the first message of the main
screen), the peak resident size and, for --grown and --special, the second
start's time are printed after the table.

With --program-dir the program directory's own files instead: every name the
console or its host opens there, and one file of each kind in lib\ and
drawings\ (PROGRAM_FILES), held by a FIFO, a socket, a
link to /dev/zero, a link to /dev/urandom and a folder, and grown (its bytes,
then zeros) to PROGRAM_GROWN_BYTES (--program-grown). A start must then either
run (its main screen within SLOW_S seconds more than the clean start, ended by
Ctrl-C: `runs`, or `runs+named` where a grown text file is named "READ TO ITS
FIRST ...") or refuse (bravinox.cfg and keyboard.cfg: their frame shows and a
key typed ends the program; machine.txt: the host names it and ends:
`refused`), under 100 MB and within START_TIMEOUT_S; nothing may be made in
the name's place. Anything else is a FAULT.

With --load a show LOAD instead (its restart reads ahead every file the new
start reads, the files of data\ and the names of data\backup): the console
is started on the clean demo with a show folder data\SHOW1 (a copy of its
show files), then a name is held (LOAD_NAMES: a file of the show loaded, a
file of data\ or data\backup, a file of the program directory the start
read) by a FIFO, a link to /dev/zero, a link to /dev/null, a folder, a
sparse file of 256 MiB or of 4 GiB, a link to a file outside the program
directory, a link that leads nowhere, or a link to a sparse file of 15 MiB
outside with 30 more such links beside it (LOAD_KINDS), and SHOW1 is loaded.
The LOAD must restart on the show (`loaded`) or refuse it with its error
(`refused`) within START_TIMEOUT_S, under 100 MB, and Ctrl-C must then end
the console; nothing may be written outside the program directory (the
outside file's bytes unchanged), and a start of its own on the folder left
must run as well, under 100 MB (or, for keyboard.cfg, refuse with its frame
as a start does). Anything else is a FAULT.

Prints the table (file x damage) and exits 1 when any start is a FAULT.
--operations prints the damages, one a line, and stops (no console is started).
--list starts the undamaged folder once, as a sweep does to see that it runs,
prints the starts the sweep would make, a file and its damage a line, and
stops. --build names the run build (default build/run).

  tools/damaged-files-sweep.py [--jobs N] [--files mem.dat,setup.dat] [--grown] [--special] [--verbose] [--keep]
                               [--list] [--build DIR]
  tools/damaged-files-sweep.py --program-dir [--program-grown BYTES] [--files keyboard.cfg,...] [--jobs N]
  tools/damaged-files-sweep.py --load [--files SHOW1/mem.dat,keyboard.cfg,...] [--jobs N]
  tools/damaged-files-sweep.py --operations
"""
import argparse
import concurrent.futures
import hashlib
import os
import random
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sweep_common  # noqa: E402

REPO = Path(__file__).resolve().parent.parent
RUN_DIR = REPO / "build" / "run"
BINARIES = {"bravinox", "quandrix"}
DAMAGES = ["short", "long", "zeroed", "random tail"]
GROWN = "grown"
GROWN_BYTES = (4 << 30) + 1
SPECIALS = ["fifo", "socket", "device", "folder", "unreadable"]
# An unreadable file stops no root: the console then runs as this user, the
# case's folder given to it.
UNPRIVILEGED_ID = 65534
MOST_PEAK_KB = 100 * 1000
SLOW_S = 5.0
KEPT_MOST_BYTES = 64 << 20
START_TIMEOUT_S = 120
QUIET_S = 2.5
# Every file the console or its host opens in the program directory itself.
PROGRAM_FILES = ["bravinox.cfg", "keyboard.cfg", "bravinox.ini", "machine.txt", "macro.def", "midispec.cfg",
                 "soundin.cfg", "lee.def", "DEFAULT.FNT", "SMALL.FNT", "logo",
                 # One of each kind of library and drawing file the demo's start reads.
                 "lib/fulllib.dat", "lib/set/SPOT16.SET", "lib/drw/SPOT16.DRW", "lib/rst/SPOT16.RST",
                 "lib/rgb/WASHCMY.LEE", "drawings/colors/DRAWING.600", "drawings/figures/LISJOUS.001"]
# Starts that are slower by design when the file is no file: a type library
# that can't be read is named on the red bar, 2 s for each of its types.
PROGRAM_SLOW_BY_DESIGN_S = {"lib/set/SPOT16.SET": 6.5}
# The library index, the console's own summary of lib\set: whatever holds
# its name is replaced by an index built anew (a folder, which can't be,
# is named "NOT SAVED"). Verdict `rebuilt`.
PROGRAM_REBUILT = {"lib/fulllib.dat"}
# Those without which the start ends with its frame (the key layout and the
# configuration record) or the host's word (the machine description).
PROGRAM_REFUSED = {"bravinox.cfg": "COULD NOT BE OPENED", "keyboard.cfg": "COULD NOT BE OPENED",
                   "machine.txt": "machine description"}
PROGRAM_SPECIALS = ["fifo", "socket", "device", "urandom", "folder"]
PROGRAM_GROWN_BYTES = 256 << 20
# The names a LOAD's read ahead meets (--load): relative to data\ when they
# start with SHOW1/ or backup/ or are a file of data\, else to the program directory.
LOAD_NAMES = ["SHOW1/mem.dat", "SHOW1/setup.dat", "SHOW1/load.lst", "data/junk.dat", "data/mem.k01",
              "data/load.lst", "backup/mem.dat", "keyboard.cfg", "bravinox.ini", "macro.def", "midispec.cfg",
              "soundin.cfg", "lee.def", "DEFAULT.FNT", "SMALL.FNT", "lib/fulllib.dat"]
LOAD_KINDS = ["fifo", "device", "devnull", "folder", "grown-256m", "grown-4g", "link-out", "dangling", "links-15m"]
# links-15m: the name and LINKED_NAMES more beside it links to one sparse file of 15 MiB outside.
LINKED_NAMES = 30
LINKED_BYTES = 15 << 20
LOAD_GROWN = {"grown-256m": 256 << 20, "grown-4g": 4 << 30}
OUTSIDE_BYTES = b"OUTSIDE THE PROGRAM DIRECTORY\n" * 1000
# What each damage does to a file (--operations), and the option that adds it.
DAMAGE_SUMMARIES = {
    "short": "one byte short",
    "long": "one byte long",
    "zeroed": "all zero bytes",
    "random tail": "its second half random bytes (the same at every run)",
    GROWN: "grown to 4 GiB + 1 byte of zeros, sparse (--grown)",
    "fifo": "its name held by a FIFO (--special; --program-dir too)",
    "socket": "its name held by a socket (--special; --program-dir too)",
    "device": "its name a link to /dev/zero (--special; --program-dir too)",
    "urandom": "its name a link to /dev/urandom (--program-dir)",
    "folder": "its name held by a folder (--special; --program-dir too)",
    "unreadable": "its read permission taken away, the console run as another user when root (--special)",
    "devnull": "its name a link to /dev/null (--load)",
    "grown-256m": "a sparse file of 256 MiB (--load)",
    "grown-4g": "a sparse file of 4 GiB (--load)",
    "link-out": "its name a link to a file outside the program directory (--load)",
    "dangling": "its name a link that leads nowhere (--load)",
    "links-15m": "its name and 30 more beside it links to one sparse file of 15 MiB outside (--load)",
}


def damaged(name, data, damage):
    if damage == "short":
        return data[:-1]
    if damage == "long":
        return data + b"\x00"
    if damage == "zeroed":
        return bytes(len(data))
    rng = random.Random(name)
    half = len(data) // 2
    return data[:half] + bytes(rng.randrange(256) for _ in range(len(data) - half))


def copy_program_dir(source, target):
    """The program directory without the build's files; the binaries linked, not copied."""
    target.mkdir(parents=True)
    patterns = sweep_common.build_file_patterns()
    for entry in source.iterdir():
        if sweep_common.is_build_file(entry.name, patterns):
            continue
        if entry.is_dir():
            shutil.copytree(entry, target / entry.name)
        elif entry.name in BINARIES:
            try:
                os.link(entry, target / entry.name)
            except OSError:
                shutil.copy2(entry, target / entry.name)
        else:
            shutil.copy2(entry, target / entry.name)


def peak_resident_kb(pid):
    """The process's peak resident size (VmHWM) in KiB; 0 when it can't be read."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def digest(path):
    """SHA-256 of a file, read in blocks."""
    sha = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            sha.update(block)
    return sha.hexdigest()


def start_console(program_dir, timing=None, as_user=False):
    """One headless start; (messages, problem, peak resident KiB). problem is empty when the main
    screen was reached and the console ended normally. A question of the data check is answered Y.
    timing, a dict when given, gets the seconds to the first message ("show_s")."""
    env = dict(os.environ, BRAVINOX_HEADLESS="1", BRAVINOX_SACN="off", BRAVINOX_MIDI="off",
               BRAVINOX_DRIVE_C=str(program_dir.parent))
    env.pop("MEMCHECK", None)
    command = ["./bravinox"]
    if as_user and os.geteuid() == 0:
        command = ["setpriv", "--reuid=%d" % UNPRIVILEGED_ID, "--regid=%d" % UNPRIVILEGED_ID, "--clear-groups"] + command
    process = subprocess.Popen(command, cwd=program_dir, env=env, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    messages = []
    last_output = [time.monotonic()]
    seen_message = threading.Event()

    launched = time.monotonic()

    def read_output():
        for raw in process.stdout:
            line = raw.decode("latin-1")
            last_output[0] = time.monotonic()
            if "? (Y/N)" in line or "FILE? (Y/N)?" in line:
                try:
                    process.stdin.write(b"Y")
                    process.stdin.flush()
                except OSError:
                    pass
            for found in re.finditer(r"MESSAGE: ([^\n\x1b]*)", line):
                if not seen_message.is_set() and timing is not None:
                    timing["show_s"] = time.monotonic() - launched
                messages.append(found.group(1).rstrip())
                seen_message.set()

    reader = threading.Thread(target=read_output, daemon=True)
    reader.start()
    started = time.monotonic()
    problem = ""
    while True:
        time.sleep(0.2)
        if process.poll() is not None:
            problem = "ended before its main screen (exit %d)" % process.returncode
            break
        if seen_message.is_set() and time.monotonic() - last_output[0] > QUIET_S:
            break
        if time.monotonic() - started > START_TIMEOUT_S:
            problem = "no main screen within %d s" % START_TIMEOUT_S
            break
    peak_kb = peak_resident_kb(process.pid) if process.poll() is None else 0
    if not ended_by_ctrl_c(process):
        problem = problem or "did not end on Ctrl-C"
    reader.join(timeout=5)
    if not problem and process.returncode != 1:
        problem = "ended with %d" % process.returncode
    return messages, problem, peak_kb


def kept_copies(data_dir, name):
    stem = name.split(".")[0].lower()
    return sorted(p for p in data_dir.iterdir() if re.fullmatch(re.escape(stem) + r"\.k\d\d", p.name.lower()))


def make_special(path, kind, holders):
    """The name held by a FIFO, a socket (bound, its socket object kept in holders), a link to a device
    or a folder."""
    path.unlink()
    if kind == "fifo":
        os.mkfifo(path)
    elif kind == "socket":
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind(str(path))
        holders.append(server)
    elif kind == "device":
        os.symlink("/dev/zero", path)
    elif kind == "urandom":
        os.symlink("/dev/urandom", path)
    else:
        path.mkdir()


def give_to_unprivileged(folder):
    """The folder and what it holds (the linked binaries aside) owned by UNPRIVILEGED_ID, when root."""
    if os.geteuid() != 0:
        return
    os.chown(folder, UNPRIVILEGED_ID, UNPRIVILEGED_ID)
    for root, dirs, files in os.walk(folder):
        for entry in dirs + [f for f in files if f not in BINARIES]:
            os.lchown(os.path.join(root, entry), UNPRIVILEGED_ID, UNPRIVILEGED_ID)


def kind_of(path):
    mode = os.lstat(path).st_mode
    for test, kind in ((stat.S_ISFIFO, "fifo"), (stat.S_ISSOCK, "socket"), (stat.S_ISLNK, "device"),
                       (stat.S_ISDIR, "folder")):
        if test(mode):
            return kind
    return "file"


def first_bytes_digest(path, count):
    sha = hashlib.sha256()
    with open(path, "rb") as f:
        while count > 0:
            block = f.read(min(count, 1 << 20))
            if not block:
                break
            sha.update(block)
            count -= len(block)
    return sha.hexdigest()


def judge(base, work, name, damage, verbose, clean_s):
    case = work / ("%s-%s" % (name, damage.replace(" ", "-")))
    program_dir = case / "run"
    copy_program_dir(base, program_dir)
    data_dir = program_dir / "data"
    holders = []
    special = damage in SPECIALS
    if damage == GROWN:
        os.truncate(data_dir / name, GROWN_BYTES)
    elif damage == "unreadable":
        held = digest(data_dir / name)
        os.chmod(data_dir / name, 0)
        give_to_unprivileged(case)
    elif special:
        make_special(data_dir / name, damage, holders)
    else:
        (data_dir / name).write_bytes(damaged(name, (data_dir / name).read_bytes(), damage))
    # A kept copy holds at most the first 64 MiB of a file.
    bad = None if special else first_bytes_digest(data_dir / name, KEPT_MOST_BYTES)
    timing = {}
    unreadable = damage == "unreadable"
    messages, problem, peak_kb = start_console(program_dir, timing, as_user=unreadable)
    shown = name.upper()
    about = [m for m in messages if re.search(r"(^|; )" + re.escape(shown) + ":", m)]
    if unreadable:  # set aside whole, its bytes as they were
        copies = [p for p in kept_copies(data_dir, name) if kind_of(p) == "file" and digest(p) == held]
    else:
        copies = [p for p in kept_copies(data_dir, name)
                  if (kind_of(p) == damage if special else kind_of(p) == "file" and digest(p) == bad)]
    named = [p for p in copies if any(("SET ASIDE AS " if special else "COPY IN ") + p.name.upper() in m
                                      for m in about)]
    now = None
    if (data_dir / name).exists() and not special and kind_of(data_dir / name) == "file":
        now = first_bytes_digest(data_dir / name, KEPT_MOST_BYTES)
    figures = {"show_s": timing.get("show_s"), "peak_mb": peak_kb / 1000.0}
    second = None
    if (damage == GROWN or special) and not problem:
        before = set(p.name for p in kept_copies(data_dir, name))
        timing2 = {}
        _, second, _ = start_console(program_dir, timing2, as_user=unreadable)
        figures["second_s"] = timing2.get("show_s")
        if not second and set(p.name for p in kept_copies(data_dir, name)) != before:
            second = "a second copy at the second start"
    slow = figures["show_s"] is not None and figures["show_s"] > clean_s + SLOW_S
    for server in holders:
        server.close()
    if problem:
        verdict = "FAULT: " + problem
    elif second:
        verdict = "FAULT: second start: " + second
    elif (damage == GROWN or special) and peak_kb > MOST_PEAK_KB:
        verdict = "FAULT: held %d MB" % (peak_kb // 1000)
    elif (damage == GROWN or special) and slow:
        verdict = "FAULT: %.1f s to the show" % figures["show_s"]
    elif special:
        verdict = "aside" if about and named else "FAULT: not set aside and named"
    elif about and named:
        verdict = "msg+copy"
    elif about:
        verdict = "FAULT: message, no copy named" if not copies else "FAULT: copy not named"
    elif copies:
        verdict = "FAULT: copy, no message"
    elif now == bad:
        verdict = "taken"
    else:
        verdict = "FAULT: " + ("gone" if now is None else "rewritten") + " in silence"
    detail = "; ".join(about) if about else ""
    if verbose:
        print("%-14s %-12s %s%s" % (name, damage, verdict, ("  [" + detail + "]") if detail else ""), flush=True)
    shutil.rmtree(case, ignore_errors=True)
    return name, damage, verdict, detail, figures


def start_on_program_file(program_dir, refusal):
    """One headless start on a program directory whose own file is held or grown: ("runs", messages),
    ("refused", output) or ("FAULT: ...", output), with the peak resident KiB and the seconds to
    the main screen or the refusal. A refusal's frame is answered with a key."""
    env = dict(os.environ, BRAVINOX_HEADLESS="1", BRAVINOX_SACN="off", BRAVINOX_MIDI="off",
               BRAVINOX_DRIVE_C=str(program_dir.parent))
    env.pop("MEMCHECK", None)
    process = subprocess.Popen(["./bravinox"], cwd=program_dir, env=env, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    output = []
    messages = []
    last_output = [time.monotonic()]
    seen = {"message": None, "refusal": None}
    launched = time.monotonic()

    def read_output():
        for raw in process.stdout:
            line = raw.decode("latin-1")
            output.append(line)
            last_output[0] = time.monotonic()
            if refusal and refusal in line and seen["refusal"] is None:
                seen["refusal"] = time.monotonic() - launched
                try:
                    process.stdin.write(b"x")
                    process.stdin.flush()
                except OSError:
                    pass
            for found in re.finditer(r"MESSAGE: ([^\n\x1b]*)", line):
                if seen["message"] is None:
                    seen["message"] = time.monotonic() - launched
                messages.append(found.group(1).rstrip())

    reader = threading.Thread(target=read_output, daemon=True)
    reader.start()
    peak_kb = 0
    verdict = ""
    while True:
        time.sleep(0.2)
        if process.poll() is not None:
            break
        peak_kb = max(peak_kb, peak_resident_kb(process.pid))
        if seen["message"] is not None and time.monotonic() - last_output[0] > QUIET_S:
            break
        if time.monotonic() - launched > START_TIMEOUT_S:
            verdict = "FAULT: neither a main screen nor a refusal within %d s" % START_TIMEOUT_S
            break
    if not ended_by_ctrl_c(process):
        verdict = verdict or "FAULT: did not end on Ctrl-C"
    reader.join(timeout=5)
    text = "".join(output)
    if not verdict:
        if seen["message"] is not None:
            verdict = "runs"
        elif refusal and refusal in text:
            verdict = "refused"
        else:
            verdict = "FAULT: ended with %d before its main screen" % process.returncode
    return verdict, messages, peak_kb, seen["message"] if seen["message"] is not None else seen["refusal"]


def judge_program_file(base, work, name, kind, grown_bytes, clean_s, verbose):
    case = work / ("%s-%s" % (name.replace("/", "_"), kind))
    program_dir = case / "run"
    copy_program_dir(base, program_dir)
    path = program_dir / name
    holders = []
    if kind == GROWN:
        if not path.exists():
            path.write_bytes(b"")
        os.truncate(path, grown_bytes)
    else:
        if not path.exists():
            path.write_bytes(b"")
        make_special(path, kind, holders)
    held = os.lstat(path).st_mode
    refusal = PROGRAM_REFUSED.get(name) if kind != GROWN or name in ("bravinox.cfg", "machine.txt") else None
    verdict, messages, peak_kb, seconds = start_on_program_file(program_dir, refusal)
    shown = name.split("/")[-1].upper()
    named = [m for m in messages if re.search(r"(^|; )" + re.escape(shown) + ": READ TO ITS FIRST", m)]
    if verdict == "runs" and named:
        verdict = "runs+named"
    if not verdict.startswith("FAULT"):
        if peak_kb > MOST_PEAK_KB:
            verdict = "FAULT: held %d MB" % (peak_kb // 1000)
        elif verdict.startswith("runs") and seconds is not None and \
                seconds > clean_s + SLOW_S + PROGRAM_SLOW_BY_DESIGN_S.get(name, 0.0):
            verdict = "FAULT: %.1f s to the show" % seconds
        elif name in PROGRAM_REBUILT and kind_of(path) == "file" and os.path.getsize(path) < grown_bytes:
            verdict = "rebuilt"
        elif os.lstat(path).st_mode != held or (kind == GROWN and os.path.getsize(path) != grown_bytes):
            verdict = "FAULT: changed in its place"
    for server in holders:
        server.close()
    if verbose:
        print("%-14s %-8s %s%s" % (name, kind, verdict, ("  [" + "; ".join(named) + "]") if named else ""),
              flush=True)
    shutil.rmtree(case, ignore_errors=True)
    return name, kind, verdict, {"show_s": seconds, "peak_mb": peak_kb / 1000.0}


def load_path(program_dir, name):
    """Where a name of LOAD_NAMES lies."""
    if name.startswith("SHOW1/") or name.startswith("backup/"):
        return program_dir / "data" / name
    return program_dir / name


def hold_name(path, kind, outside):
    """The name held as LOAD_KINDS says (what was there removed)."""
    if path.is_dir() and not path.is_symlink():
        shutil.rmtree(path)
    elif path.exists() or path.is_symlink():
        path.unlink()
    path.parent.mkdir(parents=True, exist_ok=True)
    if kind == "fifo":
        os.mkfifo(path)
    elif kind == "device":
        os.symlink("/dev/zero", path)
    elif kind == "devnull":
        os.symlink("/dev/null", path)
    elif kind == "folder":
        path.mkdir()
    elif kind in LOAD_GROWN:
        with open(path, "wb") as f:
            f.truncate(LOAD_GROWN[kind])
    elif kind == "link-out":
        os.symlink(outside, path)
    elif kind == "links-15m":
        big = outside.parent / "outside-15m.dat"
        with open(big, "wb") as f:
            f.truncate(LINKED_BYTES)
        os.symlink(big, path)
        for i in range(LINKED_NAMES):
            os.symlink(big, path.parent / ("L%02d.DAT" % i))
    else:
        os.symlink(path.parent / "nowhere-made", path)


class LoadRun:
    """A headless console whose output is read as it comes, its peak resident size sampled."""

    def __init__(self, program_dir):
        env = dict(os.environ, BRAVINOX_HEADLESS="1", BRAVINOX_SACN="off", BRAVINOX_MIDI="off",
                   BRAVINOX_DRIVE_C=str(program_dir.parent))
        env.pop("MEMCHECK", None)
        self.process = subprocess.Popen(["./bravinox"], cwd=program_dir, env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        self.lines = []
        self.last = time.monotonic()
        self.peak_kb = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            self.lines.append(raw.decode("latin-1"))
            self.last = time.monotonic()

    def messages(self, since=0):
        return [m.group(1).rstrip() for line in self.lines[since:] for m in re.finditer(r"MESSAGE: ([^\n\x1b]*)", line)]

    def keys(self, text):
        try:
            self.process.stdin.write(text.encode("latin-1"))
            self.process.stdin.flush()
        except OSError:
            pass

    def wait(self, done, limit_s):
        """Until done() holds and the output has been quiet QUIET_S; False at the limit or the end."""
        end = time.monotonic() + limit_s
        while time.monotonic() < end and self.process.poll() is None:
            self.peak_kb = max(self.peak_kb, peak_resident_kb(self.process.pid))
            if done() and time.monotonic() - self.last > QUIET_S:
                return True
            time.sleep(0.1)
        return False


def judge_load(base, work, name, kind, verbose):
    case = work / ("load-%s-%s" % (name.replace("/", "_"), kind))
    program_dir = case / "run"
    copy_program_dir(base, program_dir)
    data_dir = program_dir / "data"
    show = data_dir / "SHOW1"
    show.mkdir()
    for entry in data_dir.iterdir():
        if entry.is_file() and entry.suffix.lower() in (".dat", ".def", ".lst"):
            shutil.copy2(entry, show / entry.name)
    (data_dir / "backup").mkdir(exist_ok=True)
    outside = case / "outside.dat"
    outside.write_bytes(OUTSIDE_BYTES)
    verdict = ""
    run = LoadRun(program_dir)
    if not run.wait(lambda: run.messages(), START_TIMEOUT_S):
        verdict = "FAULT: the clean start did not run"
    seconds = None
    if not verdict:
        hold_name(load_path(program_dir, name), kind, outside)
        mark = len(run.lines)
        run.keys("\x04")
        end = time.monotonic() + 15
        while time.monotonic() < end and not any("1=" in line for line in run.lines[mark:]):
            time.sleep(0.05)
        started = time.monotonic()
        run.keys("1\x04" + "\x7f" * 8 + "SHOW1\n")
        said = lambda: run.messages(mark)  # noqa: E731
        outcome = lambda: [m for m in said() if m.startswith("ERROR") or m == "LOADING NEW SHOW..."]  # noqa: E731
        if not run.wait(lambda: outcome() and said()[-1] != "LOADING NEW SHOW...", START_TIMEOUT_S):
            verdict = "FAULT: no end of the LOAD within %d s" % START_TIMEOUT_S if run.process.poll() is None \
                else "FAULT: ended with %d in the LOAD" % run.process.returncode
        else:
            seconds = run.last - started - 0.0
            verdict = "refused" if any(m.startswith("ERROR") for m in said()) else "loaded"
    if not ended_by_ctrl_c(run.process):
        verdict = "FAULT: did not end on Ctrl-C"
    load_messages = run.messages()
    if not verdict.startswith("FAULT") and run.peak_kb > MOST_PEAK_KB:
        verdict = "FAULT: held %d MB in the LOAD" % (run.peak_kb // 1000)
    if not verdict.startswith("FAULT") and outside.read_bytes() != OUTSIDE_BYTES:
        verdict = "FAULT: wrote outside the program directory"
    fresh_peak = 0
    if not verdict.startswith("FAULT"):
        fresh = LoadRun(program_dir)
        refusal = PROGRAM_REFUSED.get(name) if kind not in LOAD_GROWN else None
        refused = lambda: refusal is not None and any(refusal in line for line in fresh.lines)  # noqa: E731
        ran = fresh.wait(lambda: fresh.messages() or refused(), START_TIMEOUT_S)
        if refused():
            fresh.keys("x")  # the frame's key ends the program
            fresh.process.wait(20)
        ended = ended_by_ctrl_c(fresh.process)
        fresh_peak = fresh.peak_kb
        if not ran or not ended:
            verdict = "FAULT: the start after the LOAD " + ("did not run" if not ran else "did not end on Ctrl-C")
        elif fresh.peak_kb > MOST_PEAK_KB:
            verdict = "FAULT: the start after the LOAD held %d MB" % (fresh.peak_kb // 1000)
    if verbose:
        shown = name.split("/")[-1].upper()
        about = [m for m in load_messages if shown in m or m.startswith("ERROR")]
        print("%-18s %-10s %s  [%s]" % (name, kind, verdict, "; ".join(about)), flush=True)
    shutil.rmtree(case, ignore_errors=True)
    return name, kind, verdict, {"load_s": seconds, "peak_mb": run.peak_kb / 1000.0, "fresh_peak_mb": fresh_peak / 1000.0}


def sweep_load(args):
    work = Path(tempfile.mkdtemp(prefix="load-files-sweep."))
    try:
        base, _ = laid_out_base(work, args.build, timed=False)
        names = LOAD_NAMES
        if args.files:
            wanted = args.files.lower().split(",")
            names = [n for n in names if n.lower() in wanted]
        cases = [(n, k) for n in names for k in LOAD_KINDS]
        if args.list:
            print_cases(cases)
            return 0
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            results = list(pool.map(lambda c: judge_load(base, work, c[0], c[1], args.verbose), cases))
    finally:
        if args.keep:
            print("work folder kept:", work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    print("\ns from the LOAD's Enter to its last word, peak MB of the LOAD's console and of the start after it:")
    for n, k, _, f in results:
        shown = "-" if f["load_s"] is None else "%.1f" % f["load_s"]
        print("  %-18s %-10s %5s s  %5.1f MB  %5.1f MB" % (n, k, shown, f["peak_mb"], f["fresh_peak_mb"]))
    verdicts = {(n, k): v for n, k, v, _ in results}
    width = max([len(v) for v in verdicts.values()] + [len(k) for k in LOAD_KINDS])
    print("\n%-18s" % "name" + "".join("%-*s" % (width + 2, k) for k in LOAD_KINDS))
    for name in names:
        print("%-18s" % name + "".join("%-*s" % (width + 2, verdicts[(name, k)]) for k in LOAD_KINDS))
    faults = sum(v.startswith("FAULT") for v in verdicts.values())
    print("\n%d loads: %d FAULT" % (len(verdicts), faults))
    return 1 if faults else 0


def ended_by_ctrl_c(process):
    """Ctrl-C to a console still running, killed after 20 s: False when it
    had to be killed."""
    if process.poll() is not None:
        return True
    process.send_signal(signal.SIGINT)
    try:
        process.wait(timeout=20)
        return True
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return False


def laid_out_base(work, build, timed=True):
    """The demo program directory of the build copied into work, started once
    to check it runs and (timed) once more to time its start: the folder and
    that time (0 untimed)."""
    base = work / "base" / "run"
    copy_program_dir(build, base)
    _, problem, _ = start_console(base)
    if problem:
        sys.exit("the undamaged demo does not start: " + problem)
    if not timed:
        return base, 0.0
    clean = {}
    start_console(base, clean)
    clean_s = clean.get("show_s") or 0.0
    print("the clean folder: %.1f s to the running show" % clean_s)
    return base, clean_s


def sweep_program_dir(args):
    work = Path(tempfile.mkdtemp(prefix="program-files-sweep."))
    try:
        base, clean_s = laid_out_base(work, args.build, timed=not args.list)
        names = PROGRAM_FILES
        if args.files:
            wanted = args.files.lower().split(",")
            names = [n for n in names if n.lower() in wanted]
        kinds = PROGRAM_SPECIALS + [GROWN]
        cases = [(n, k) for n in names for k in kinds]
        if args.list:
            print_cases(cases)
            return 0
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            results = list(pool.map(lambda c: judge_program_file(base, work, c[0], c[1], args.program_grown,
                                                                 clean_s, args.verbose), cases))
    finally:
        if args.keep:
            print("work folder kept:", work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    print("\ns to the running show (or to the refusal) and peak MB, per file and kind:")
    for n, k, _, f in results:
        shown = "-" if f["show_s"] is None else "%.1f" % f["show_s"]
        print("  %-28s %-8s %5s s  %5.1f MB" % (n, k, shown, f["peak_mb"]))
    verdicts = {(n, k): v for n, k, v, _ in results}
    width = max([len(v) for v in verdicts.values()] + [len(k) for k in kinds])
    first = max([14] + [len(n) + 2 for n in names])
    print("\n%-*s" % (first, "file") + "".join("%-*s" % (width + 2, k) for k in kinds))
    for name in names:
        print("%-*s" % (first, name) + "".join("%-*s" % (width + 2, verdicts[(name, k)]) for k in kinds))
    faults = sum(v.startswith("FAULT") for v in verdicts.values())
    print("\n%d starts: %d FAULT" % (len(verdicts), faults))
    return 1 if faults else 0


def print_cases(cases):
    """--list: the starts a sweep makes, a file and its damage a line."""
    for name, damage in cases:
        print("%s %s" % (name, damage), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, default=RUN_DIR, help="the run build (default build/run)")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--files", default="", help="comma-separated names (default: every file)")
    parser.add_argument("--grown", action="store_true", help="a fifth damage: each file grown to 4 GiB + 1")
    parser.add_argument("--special", action="store_true",
                        help="each file's name held by a FIFO, a socket, a device link and a folder")
    parser.add_argument("--verbose", action="store_true", help="each start as it ends, with its messages")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("--program-dir", action="store_true",
                        help="the program directory's own files, each held by what is no file or grown")
    parser.add_argument("--program-grown", type=int, default=PROGRAM_GROWN_BYTES,
                        help="the size of a grown program directory file (default 256 MiB)")
    parser.add_argument("--load", action="store_true",
                        help="a show LOAD after a name it reads ahead is held by what is no show file (LOAD_NAMES)")
    parser.add_argument("--operations", action="store_true", help="print the damages and stop")
    parser.add_argument("--list", action="store_true",
                        help="start the undamaged folder once, print the starts a sweep makes (a file and its damage "
                             "a line) and stop")
    args = parser.parse_args()
    if args.operations:
        shown = DAMAGES + [GROWN] + SPECIALS + [k for k in PROGRAM_SPECIALS if k not in SPECIALS]
        for damage in shown + [k for k in LOAD_KINDS if k not in shown]:
            print("%-12s %s" % (damage, DAMAGE_SUMMARIES[damage]))
        return 0
    if not (args.build / "bravinox").exists():
        sys.exit("no %s/bravinox: run `make build-run` first" % args.build)
    if args.program_dir:
        return sweep_program_dir(args)
    if args.load:
        return sweep_load(args)

    work = Path(tempfile.mkdtemp(prefix="damaged-files-sweep."))
    os.chmod(work, 0o711)  # reached by the user an unreadable file's start runs as
    try:
        base, clean_s = laid_out_base(work, args.build, timed=not args.list)
        names = sorted(p.name for p in (base / "data").iterdir() if p.is_file())
        if args.files:
            wanted = args.files.lower().split(",")
            names = [n for n in names if n.lower() in wanted]
        print("%d files in the demo's data folder after a first start: %s" % (len(names), " ".join(names)))
        damages = DAMAGES + ([GROWN] if args.grown else []) + (SPECIALS if args.special else [])
        cases = [(n, d) for n in names for d in damages]
        if args.list:
            print_cases(cases)
            return 0
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            results = list(pool.map(lambda c: judge(base, work, c[0], c[1], args.verbose, clean_s), cases))
    finally:
        if args.keep:
            print("work folder kept:", work)
        else:
            shutil.rmtree(work, ignore_errors=True)

    verdicts = {(n, d): v for n, d, v, _, _ in results}
    if args.grown or args.special:
        print("\ns to the running show (second start) and peak MB, per file and damage:")
        for n, d, _, _, f in results:
            if d == GROWN or d in SPECIALS:
                shown = lambda s: "-" if s is None else "%.1f" % s  # noqa: E731
                print("  %-14s %-10s %5s s (%5s s)  %5.1f MB" % (n, d, shown(f["show_s"]), shown(f.get("second_s")),
                                                               f["peak_mb"]))
    width = max([len(v) for v in verdicts.values()] + [len(d) for d in damages])
    print("\n%-14s" % "file" + "".join("%-*s" % (width + 2, d) for d in damages))
    for name in names:
        print("%-14s" % name + "".join("%-*s" % (width + 2, verdicts[(name, d)]) for d in damages))
    faults = sum(v.startswith("FAULT") for v in verdicts.values())
    counts = {kind: sum(v.startswith(kind) for v in verdicts.values()) for kind in ("taken", "msg+copy", "aside")}
    print("\n%d starts: %d taken, %d message and copy, %d set aside, %d FAULT" %
          (len(verdicts), counts["taken"], counts["msg+copy"], counts["aside"], faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
