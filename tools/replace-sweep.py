#!/usr/bin/env python3
"""Kills the console at every file operation of a REPLACE MEMORY (headless), of
a preset replace (in a window) and of a preset's new name (headless), restarts it
and checks on the DMX that the memory (the preset) lights either its old or its
new levels, and for the name that presets.dat holds the old name or the new one
whole, with no intent (entry.rec) left.

    tools/replace-sweep.py [--build build/run] [--killpoints PATH/killpoints.c]
                           [--only memory|preset|preset-name] [--jobs N] [--first N] [--last N] [--list]

--build is the run build (make build-run) whose program directory is laid out
once; every run gets its own copy in a temporary folder and its own sACN port
chosen at run time. --killpoints is the source of the kill-point library, built
here with gcc. The preset part needs Xvfb and xdotool (the preset keys are held
with Ctrl and a function key, which only the window latches): each of the N
runs at a time gets an Xvfb of its own on a display number chosen at random;
without them the preset part is skipped and said.

Prints one line per point that fails and a summary per replace; exit code 0
when every point left the old or the new state.
"""
import argparse
import os
import queue
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sweep_common as sc  # noqa: E402


def wait_levels(receiver, known=(), limit_s=3.0):
    """The levels once they are one of the known ones (else once they are steady)."""
    end = time.time() + limit_s
    while time.time() < end:
        seen = receiver.snapshot()
        if seen in known:
            time.sleep(0.1)
            if receiver.snapshot() == seen:
                return seen
        time.sleep(0.03)
    return receiver.wait_steady()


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
        con.wait_for("MESSAGE:", 5, mark)
        time.sleep(0.5)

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


class PresetNameChange:
    """Colour preset 1 named, then named anew (TEXT held, PRESET 3, a name and
    Enter: the name written in place in presets.dat); checked in the files after
    the restart: presets.dat as a whole, and no intent (entry.rec) left."""
    name = "preset-name"
    window = False

    def rename(self, con, text):
        mark = con.mark()
        con.keys("\x14K*153\x14")  # TEXT held (Ctrl+T), PRESET 3, TEXT let go
        if con.wait_for("GIVE THE NAME OF COLOR-PRESET 1", 10, mark):
            con.keys(text + "\n", pause_s=0.5)

    def prepare(self, con):
        self.rename(con, "OLDOLDOLDOLDOLDO")
        time.sleep(0.5)

    def stage(self, con):
        pass

    def replace(self, con):
        self.rename(con, "NEWNEWNEWNEWNEWN")

    def check(self, con, known=()):
        data = con.run.data()
        files = sc.folder_files(data, lambda name: name.lower() in ("presets.dat", "entry.rec"))
        return [list(files.get("presets.dat", b"")), [1 if "entry.rec" in files else 0]]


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
        con = sc.Console(run, receiver, display=display, **kw)
        con.receiver = receiver
        con.run = run
        if display is None:
            con.started()
        else:
            # The window prints no messages: the start is over once DMX goes out.
            end = time.time() + 30
            while receiver.packets == 0 and con.alive() and time.time() < end:
                time.sleep(0.05)
            time.sleep(2.5)  # the window takes keys a while after the first DMX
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

    def levels_after_restart(self, run, display, known=()):
        con = self.start(run, display)
        seen = self.scenario.check(con, known)
        self.end(con)
        return seen

    def prepare(self):
        """The old state (stored, read back after a restart); a dry run of the replace: its points and the new state."""
        display = self.displays.get()
        try:
            run = sc.Run(self.work, self.template)
            con = self.start(run, display)
            if display is not None and con.window is None:
                self.end(con)
                return None
            self.scenario.prepare(con)
            self.end(con)
            self.base = os.path.join(self.work, self.scenario.name + "-data")
            shutil.copytree(run.data(), self.base)
            self.old = self.levels_after_restart(run, display)
            run.remove()
            run = self.fresh_run()
            log = os.path.join(run.root, "points.log")
            con = self.start(run, display, preload=self.library, log=log)
            self.scenario.stage(con)
            open(run.arm, "w").close()
            self.scenario.replace(con)
            time.sleep(1.0)
            self.end(con)
            points = sc.read_points(log)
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
            self.scenario.stage(con)
            open(run.arm, "w").close()
            self.scenario.replace(con)
            killed = con.wait_exit(5.0)
            self.end(con)
            seen = self.levels_after_restart(run, display, (self.old, self.new))
            run.remove()
            if seen in (self.old, self.new):
                return killed, "old" if seen == self.old else "new"
            detail = ", ".join(
                "universe %d address %d at %d, old %d, new %d" % (u + 1, a + 1, seen[u][a], self.old[u][a], self.new[u][a])
                for u in range(len(seen)) for a in range(max(len(seen[u]), len(self.old[u])))
                if a < len(seen[u]) and a < len(self.old[u]) and a < len(self.new[u])
                and seen[u][a] not in (self.old[u][a], self.new[u][a]))
            return killed, "NEITHER (%s)" % (detail or "each value old or new, together a mix of both")
        finally:
            self.displays.put(display)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", "--program", dest="build", default=os.path.join(sc.REPO, "build", "run"))
    parser.add_argument("--killpoints", default=sc.default_killpoints())
    parser.add_argument("--only", choices=("memory", "preset", "preset-name"))
    parser.add_argument("--jobs", type=int, default=1, help="runs at a time")
    parser.add_argument("--first", type=int, default=1, help="the first point")
    parser.add_argument("--last", type=int, default=0, help="the last point (0: the replace's last)")
    parser.add_argument("--list", action="store_true", help="print the dry run's points and stop")
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.build, "bravinox")):
        sys.exit("replace-sweep: no bravinox in %s (make build-run)" % args.build)
    if not os.path.exists(args.killpoints):
        sys.exit("replace-sweep: no kill-point library source at %s (--killpoints)" % args.killpoints)
    work = tempfile.mkdtemp(prefix="replace-sweep-")
    library = sc.build_killpoints(args.killpoints, work)
    template = sc.lay_out_template(args.build, work)
    scenarios = [s for s in (MemoryReplace(), PresetReplace(), PresetNameChange()) if args.only in (None, s.name)]
    servers = []
    failed = 0
    try:
        for scenario in scenarios:
            displays = queue.Queue()
            if scenario.window:
                for _ in range(args.jobs):
                    xvfb, display = sc.start_xvfb()
                    if xvfb is None:
                        break
                    servers.append(xvfb)
                    displays.put(display)
                if displays.empty():
                    print("%s: skipped (needs Xvfb and xdotool)" % scenario.name, flush=True)
                    continue
            else:
                for _ in range(args.jobs):
                    displays.put(None)
            begin = time.time()
            sweep = Sweep(scenario, work, template, library, displays)
            points = sweep.prepare()
            if points is None:
                print("%s: no console window came: nothing swept" % scenario.name, flush=True)
                failed += 1
                continue
            if sweep.old == sweep.new or not any(sweep.old) or not any(sweep.new):
                print("%s: old levels %s, new %s" % (scenario.name, [s[:16] for s in sweep.old], [s[:16] for s in sweep.new]))
                print("%s: the old and the new levels can't be told apart (or no DMX came): nothing swept"
                      % scenario.name, flush=True)
                failed += 1
                continue
            if args.list:
                for point in points:
                    print("%s %d %s %s %s" % ((scenario.name,) + point), flush=True)
                continue
            numbers = [p[0] for p in points if p[0] >= args.first and (args.last == 0 or p[0] <= args.last)]
            states = {}

            def report(n, result):
                nonlocal failed
                killed, verdict = result
                states[verdict[:7]] = states.get(verdict[:7], 0) + 1
                point = points[n - 1]
                if verdict.startswith("NEITHER") or not killed:
                    failed += 1
                    print("%s point %d/%d %s %s %s: %s%s" % (scenario.name, n, len(points), point[1], point[2],
                                                          # an operation on the folder itself (its commit) names no file
                                                          point[3] if len(point) > 3 else "(the folder)",
                                                          verdict, "" if killed else " (not killed)"),
                          flush=True)

            sc.run_parallel(args.jobs, numbers, sweep.cut_at, report)
            print("%s: %d points, %d cut in %.0f s: %s" % (scenario.name, len(points), len(numbers),
                                                          time.time() - begin,
                                                          ", ".join("%s %d" % kv for kv in sorted(states.items()))),
                  flush=True)
    finally:
        for xvfb in servers:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)
    print("replace-sweep: %s" % ("%d points failed" % failed if failed else "every point left the old or the new levels"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
