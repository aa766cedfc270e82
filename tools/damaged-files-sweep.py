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

With --grown a fifth damage: the file grown to 256 MiB with zero bytes (a
sparse file), as a record that named a position far past the end once grew
mem.dat to 4 GiB. The start must then also keep its memory below half the
file's size (its peak resident size, VmHWM, read before the Ctrl-C): a loader
or a copy that holds the whole file in memory is a FAULT. Each start may keep
a 256 MiB copy: count a few GiB of disk writes.

Prints the table (file x damage) and exits 1 when any start is a FAULT.

  tools/damaged-files-sweep.py [--jobs N] [--files mem.dat,setup.dat] [--grown] [--verbose] [--keep]
"""
import argparse
import concurrent.futures
import hashlib
import os
import random
import re
import shutil
import signal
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
GROWN_BYTES = 256 << 20
START_TIMEOUT_S = 120
QUIET_S = 2.5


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


def start_console(program_dir):
    """One headless start; (messages, problem, peak resident KiB). problem is empty when the main
    screen was reached and the console ended normally."""
    env = dict(os.environ, BRAVINOX_HEADLESS="1", BRAVINOX_SACN="off", BRAVINOX_MIDI="off",
               BRAVINOX_DRIVE_C=str(program_dir.parent))
    env.pop("MEMCHECK", None)
    process = subprocess.Popen(["./bravinox"], cwd=program_dir, env=env, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    messages = []
    last_output = [time.monotonic()]
    seen_message = threading.Event()

    def read_output():
        for raw in process.stdout:
            line = raw.decode("latin-1")
            last_output[0] = time.monotonic()
            for found in re.finditer(r"MESSAGE: ([^\n\x1b]*)", line):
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
    if process.poll() is None:
        process.send_signal(signal.SIGINT)
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            problem = problem or "did not end on Ctrl-C"
    reader.join(timeout=5)
    if not problem and process.returncode != 1:
        problem = "ended with %d" % process.returncode
    return messages, problem, peak_kb


def kept_copies(data_dir, name):
    stem = name.split(".")[0].lower()
    return sorted(p for p in data_dir.iterdir() if re.fullmatch(re.escape(stem) + r"\.k\d\d", p.name.lower()))


def judge(base, work, name, damage, verbose):
    case = work / ("%s-%s" % (name, damage.replace(" ", "-")))
    program_dir = case / "run"
    copy_program_dir(base, program_dir)
    data_dir = program_dir / "data"
    if damage == GROWN:
        os.truncate(data_dir / name, GROWN_BYTES)
    else:
        (data_dir / name).write_bytes(damaged(name, (data_dir / name).read_bytes(), damage))
    bad = digest(data_dir / name)
    messages, problem, peak_kb = start_console(program_dir)
    shown = name.upper()
    about = [m for m in messages if re.search(r"(^|; )" + re.escape(shown) + ":", m)]
    copies = [p for p in kept_copies(data_dir, name) if digest(p) == bad]
    named = [p for p in copies if any("COPY IN " + p.name.upper() in m for m in about)]
    now = digest(data_dir / name) if (data_dir / name).exists() else None
    if problem:
        verdict = "FAULT: " + problem
    elif damage == GROWN and peak_kb * 1024 > GROWN_BYTES // 2:
        verdict = "FAULT: held %d MiB" % (peak_kb // 1024)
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
    return name, damage, verdict, detail


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--files", default="", help="comma-separated names (default: every file)")
    parser.add_argument("--grown", action="store_true", help="a fifth damage: each file grown to 256 MiB")
    parser.add_argument("--verbose", action="store_true", help="each start as it ends, with its messages")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    if not (RUN_DIR / "bravinox").exists():
        sys.exit("no build/run/bravinox: run `make build-run` first")

    work = Path(tempfile.mkdtemp(prefix="damaged-files-sweep."))
    try:
        base = work / "base" / "run"
        copy_program_dir(RUN_DIR, base)
        _, problem, _ = start_console(base)
        if problem:
            sys.exit("the undamaged demo does not start: " + problem)
        names = sorted(p.name for p in (base / "data").iterdir() if p.is_file())
        if args.files:
            wanted = args.files.lower().split(",")
            names = [n for n in names if n.lower() in wanted]
        print("%d files in the demo's data folder after a first start: %s" % (len(names), " ".join(names)))
        damages = DAMAGES + ([GROWN] if args.grown else [])
        cases = [(n, d) for n in names for d in damages]
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            results = list(pool.map(lambda c: judge(base, work, c[0], c[1], args.verbose), cases))
    finally:
        if args.keep:
            print("work folder kept:", work)
        else:
            shutil.rmtree(work, ignore_errors=True)

    verdicts = {(n, d): v for n, d, v, _ in results}
    width = max([len(v) for v in verdicts.values()] + [len(d) for d in damages])
    print("\n%-14s" % "file" + "".join("%-*s" % (width + 2, d) for d in damages))
    for name in names:
        print("%-14s" % name + "".join("%-*s" % (width + 2, verdicts[(name, d)]) for d in damages))
    faults = sum(v.startswith("FAULT") for v in verdicts.values())
    counts = {kind: sum(v.startswith(kind) for v in verdicts.values()) for kind in ("taken", "msg+copy")}
    print("\n%d starts: %d taken, %d message and copy, %d FAULT" %
          (len(verdicts), counts["taken"], counts["msg+copy"], faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
