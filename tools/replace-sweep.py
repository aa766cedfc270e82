#!/usr/bin/env python3
"""Kills the console at every file operation of a REPLACE MEMORY (and, with a
window, of a preset replace), restarts it and checks on the DMX that the
memory (the preset) lights either its old or its new levels.

    tools/replace-sweep.py [--program build/run] [--killpoints PATH/killpoints.c]
                           [--only memory|preset] [--keep]

--program is a program directory holding the bravinox binary and the demo's
files (make build-run lays it out in build/run; the test build's build/test
serves too). --killpoints is the source of the kill-point library, built
here with gcc; by default it is looked for in shared/tools/killpoints/ beside
the checkout or beside its parent folder. The preset part needs Xvfb and xdotool (the preset
keys are held with Ctrl and a function key, which only the window latches);
without them it is skipped and said.

Each run starts from the same copy of the program directory in a temporary
folder; the console sends sACN to a port of 127.0.0.1 chosen at run time.
Prints one line a point and a summary; exit code 0 when every point left
the old or the new levels.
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
UNIVERSES = (1, 2)


class Receiver:
    """Keeps the last levels of each sACN universe."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.lock = threading.Lock()
        self.levels = {}
        self.packets = 0
        self.running = True
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        while self.running:
            try:
                data = self.sock.recv(1024)
            except socket.timeout:
                continue
            if len(data) < 126 or data[112] & 0x40:
                continue
            universe = data[113] << 8 | data[114]
            with self.lock:
                self.levels[universe] = bytes(data[126:126 + 512])
                self.packets += 1

    def snapshot(self):
        with self.lock:
            return tuple(self.levels.get(u, b"") for u in UNIVERSES)

    def clear(self):
        with self.lock:
            self.levels = {}
            self.packets = 0


class Console:
    """One run of the console on a program directory, headless or in Xvfb."""

    def __init__(self, program, receiver, env_extra=None, display=None):
        env = dict(os.environ)
        env["BRAVINOX_SACN"] = "127.0.0.1:%d" % receiver.port
        env["BRAVINOX_MIDI"] = "off"
        env.setdefault("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] += ":verify_asan_link_order=0:detect_leaks=0"
        if display is None:
            env["BRAVINOX_HEADLESS"] = "1"
            env.pop("DISPLAY", None)
        else:
            env["DISPLAY"] = display
            env.pop("BRAVINOX_HEADLESS", None)
        env.update(env_extra or {})
        self.display = display
        self.log_path = os.path.join(program, "console.out")
        self.log = open(self.log_path, "ab")
        self.log_from = self.log.tell()
        self.proc = subprocess.Popen([os.path.join(program, "bravinox")], cwd=program, env=env,
                                     stdin=subprocess.PIPE, stdout=self.log, stderr=subprocess.STDOUT)
        self.window = None
        if display is not None:
            for _ in range(200):
                found = subprocess.run(["xdotool", "search", "--name", "^bravinox$"], env=env,
                                       capture_output=True, text=True).stdout.split()
                if found:
                    self.window = found[0]
                    break
                time.sleep(0.1)
        self.env = env

    def wait_for(self, text, timeout_s=90.0):
        """Waits until the console has printed text since it started; False when it ended or timed out."""
        deadline = time.time() + timeout_s
        while time.time() < deadline:
            with open(self.log_path, "rb") as log:
                log.seek(self.log_from)
                if text.encode() in log.read():
                    return True
            if self.proc.poll() is not None:
                return False
            time.sleep(0.1)
        return False

    def keys(self, text, settle_s=0.0):
        """Headless: PC keys on standard input."""
        try:
            self.proc.stdin.write(text.encode("latin-1"))
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            pass
        if settle_s:
            time.sleep(settle_s)

    def xkeys(self, *names, settle_s=0.3):
        """In the window: keys by their X names (ctrl+F3, KP_Enter, ...)."""
        for name in names:
            if self.proc.poll() is not None or self.window is None:
                return
            subprocess.run(["xdotool", "key", "--window", self.window, name], env=self.env,
                           capture_output=True)
            time.sleep(settle_s)

    def xtype(self, text, settle_s=0.3):
        if self.proc.poll() is None and self.window is not None:
            subprocess.run(["xdotool", "type", "--window", self.window, "--delay", "60", text], env=self.env,
                           capture_output=True)
            time.sleep(settle_s)

    def end(self, timeout_s=15):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)
        try:
            self.proc.wait(timeout=timeout_s)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        self.log.close()
        return self.proc.returncode


def wait_levels(receiver, settle_s):
    time.sleep(settle_s)
    return receiver.snapshot()


def build_killpoints(source, work):
    library = os.path.join(work, "killpoints.so")
    subprocess.run(["gcc", "-shared", "-fPIC", "-O2", "-o", library, source, "-ldl"], check=True)
    return library


def copy_program(source, target):
    ignore = shutil.ignore_patterns("CMakeFiles", "*.a", "*.o", "*_test", "test_*", "memcheck_operators_probe", "*.cmake", "Testing", "Makefile",
                                    "CMakeCache.txt", "console.out", "*.log", "bench_*")
    shutil.copytree(source, target, ignore=ignore, symlinks=True)


class Scenario:
    """The keys of one replace, of its check after a restart, and how to run them."""

    def __init__(self, name, display=None):
        self.name = name
        self.display = display

    # --- memory 15 (headless) ---
    def prepare(self, con):
        raise NotImplementedError

    def replace(self, con):
        raise NotImplementedError

    def check(self, con, receiver):
        raise NotImplementedError


class MemoryReplace(Scenario):
    # Fixture 1 at its defaults and INTENSITY 255, stored as memory 15; then
    # every one of those functions changed and stored over it (REPLACE).
    OLD = "K*001K*143K*143K*134K*183255\n"
    NEW = "K*001K*121K*18340\nK*123K*18360\nK*129K*18370\nK*130K*18380\nK*133K*18390\nK*134K*18351\n"

    def prepare(self, con):
        con.keys(self.OLD, 1.5)
        con.keys("K*193" + "15\n", 2.0)  # TO-MEM 15: a new memory

    def replace(self, con):
        con.keys(self.NEW, 2.0)
        con.keys("K*193" + "15\n", 1.0)
        con.keys("\n", 2.0)  # REPLACE: Enter

    def check(self, con, receiver):
        con.keys("K*194" + "15\n")  # GET MEMORY 15 on the empty programmer
        con.wait_for("MEMORY 15 IS IN USE", 60.0)
        return wait_levels(receiver, 2.0)


class PresetReplace(Scenario):
    # Colour preset 1 from fixture 1's stage, then the stage changed and
    # preset 1 stored again; checked by recalling it on fixture 1.
    def set_stage(self, con, level):
        con.xkeys("K", "asterisk", "0", "0", "1")
        con.xtype("K*001K*143K*143")
        for fader in ("121", "123", "129", "130", "133", "134"):
            con.xtype("K*%sK*183%d" % (fader, level))
            con.xkeys("Return")

    def store(self, con):
        con.xkeys("ctrl+F3", "ctrl+F9")
        con.xtype("K*001", settle_s=1.0)
        con.xkeys("ctrl+F9", "ctrl+F3", settle_s=1.0)

    def prepare(self, con):
        self.set_stage(con, 100)
        self.store(con)
        con.xtype("PONE")  # the name, when the setup asks it
        con.xkeys("Return", settle_s=1.0)

    def replace(self, con):
        self.set_stage(con, 30)
        self.store(con)
        con.xkeys("Return", settle_s=2.0)

    def check(self, con, receiver):
        con.xtype("K*001", settle_s=0.5)
        con.xkeys("ctrl+F9")
        con.xtype("K*001", settle_s=0.3)
        con.xkeys("ctrl+F9", settle_s=0.5)
        return wait_levels(receiver, 2.0)


def run_scenario(scenario, args, work, library, receiver):
    base = os.path.join(work, scenario.name + "-base")
    copy_program(args.program, base)
    arm = os.path.join(work, scenario.name + ".arm")

    def start(folder, extra=None):
        receiver.clear()
        con = Console(folder, receiver, extra, scenario.display)
        if scenario.display is None:
            con.wait_for("MESSAGE:")  # the start is over
            time.sleep(0.5)
        else:
            time.sleep(5.0)
        return con

    # The old state: prepared, then read back after a restart.
    con = start(base)
    if scenario.display is not None and con.window is None:
        con.end()
        print("%s: no console window found: nothing to sweep" % scenario.name)
        return 0, 0, 0
    scenario.prepare(con)
    con.end()
    old_copy = os.path.join(work, scenario.name + "-old")
    shutil.copytree(base, old_copy, symlinks=True)
    con = start(old_copy)
    old = scenario.check(con, receiver)
    con.end()
    shutil.rmtree(old_copy)

    # A whole replace: the new state, and the points it passes, numbered.
    whole = os.path.join(work, scenario.name + "-whole")
    shutil.copytree(base, whole, symlinks=True)
    points_log = os.path.join(work, scenario.name + ".points")
    if os.path.exists(arm):
        os.remove(arm)
    con = start(whole, {"LD_PRELOAD": library, "CUT_ROOT": os.path.join(whole, "data"), "CUT_LOG": points_log,
                        "CUT_ARM": arm})
    open(arm, "w").close()
    scenario.replace(con)
    os.remove(arm)
    con.end()
    con = start(whole)
    new = scenario.check(con, receiver)
    con.end()
    shutil.rmtree(whole)
    with open(points_log) as log:
        points = [line.split() for line in log if line[0].isdigit()]
    if old == new or not any(old) or not any(new):
        print("%s: the old and the new levels can't be told apart (or no DMX came): nothing to sweep"
              % scenario.name)
        return len(points), 0, len(points)
    print("%s: %d file operations in a replace" % (scenario.name, len(points)))

    good = 0
    bad = 0
    for point in points:
        n = int(point[0])
        folder = os.path.join(work, "%s-cut-%d" % (scenario.name, n))
        shutil.copytree(base, folder, symlinks=True)
        if os.path.exists(arm):
            os.remove(arm)
        con = start(folder, {"LD_PRELOAD": library, "CUT_ROOT": os.path.join(folder, "data"),
                             "CUT_AT": str(n), "CUT_ARM": arm})
        open(arm, "w").close()
        scenario.replace(con)
        os.remove(arm)
        code = con.end()
        con = start(folder)
        seen = scenario.check(con, receiver)
        con.end()
        verdict = "old" if seen == old else "new" if seen == new else "NEITHER"
        if verdict == "NEITHER":
            bad += 1
        else:
            good += 1
        # An operation on the folder itself (its commit) names no file.
        path = point[3] if len(point) > 3 else "(the folder)"
        print("  point %3d %-7s %-5s %-40s -> %s (killed: %s)" % (n, point[1], point[2], path, verdict,
                                                                   "yes" if code == -9 else "no"))
        if not args.keep:
            shutil.rmtree(folder)
    return len(points), good, bad


def default_killpoints():
    """The library's source in a shared folder beside the checkout (or beside its parent)."""
    for up in (("..",), ("..", "..")):
        candidate = os.path.join(REPO, *up, "shared", "tools", "killpoints", "killpoints.c")
        if os.path.exists(candidate):
            return os.path.normpath(candidate)
    return os.path.join(REPO, "..", "shared", "tools", "killpoints", "killpoints.c")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(REPO, "build", "run"))
    parser.add_argument("--killpoints", default=default_killpoints())
    parser.add_argument("--only", choices=("memory", "preset"))
    parser.add_argument("--keep", action="store_true", help="keep the folders of the cut runs")
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    if not os.path.exists(os.path.join(args.program, "bravinox")):
        sys.exit("no bravinox in %s (make build-run)" % args.program)
    if not os.path.exists(args.killpoints):
        sys.exit("no kill-point library source at %s (--killpoints)" % args.killpoints)
    work = tempfile.mkdtemp(prefix="replace-sweep.")
    receiver = Receiver()
    library = build_killpoints(args.killpoints, work)
    xvfb = None
    scenarios = []
    if args.only in (None, "memory"):
        scenarios.append(MemoryReplace("memory"))
    if args.only in (None, "preset"):
        if shutil.which("Xvfb") and shutil.which("xdotool"):
            display = ":%d" % (100 + int.from_bytes(os.urandom(2), "little") % 800)
            xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1.0)
            scenarios.append(PresetReplace("preset", display))
        else:
            print("preset: skipped (needs Xvfb and xdotool)")
    failed = 0
    try:
        for scenario in scenarios:
            points, good, bad = run_scenario(scenario, args, work, library, receiver)
            print("%s: %d points, %d old or new, %d neither" % (scenario.name, points, good, bad))
            failed += bad
    finally:
        receiver.running = False
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait()
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print("kept in", work)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
