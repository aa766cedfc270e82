"""What the kill-point sweeps (kill-sweep.py, replace-sweep.py) share: the
program directory laid out once and copied per run, a run's own folders and
sACN receiver, the console driven headless (keys on stdin) or in a window
(xdotool), the kill-point library built from its source, and runs in parallel.

Every run works on its own copy: the data folder and every file the console may
write are copied; only the binaries, which nothing writes, are hard links.

Every console started here is ended when the tool ends, however it ends (an
exception, sys.exit, Ctrl-C, SIGTERM or SIGHUP): none is left running.
"""
import atexit
import concurrent.futures
import fnmatch
import hashlib
import inspect
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sacn_receiver  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOLS = os.path.join(REPO, "tools")
BINARIES = {"bravinox", "quandrix"}
KILLPOINTS_SOURCE = os.path.join(TOOLS, "killpoints", "killpoints.c")


# The consoles started and not yet stopped (Console.stop), ended at the tool's end.
_live_consoles = set()
_live_lock = threading.Lock()


def end_live_consoles():
    """Stops every console still running (the tool ends, or a sweep gives up)."""
    with _live_lock:
        consoles = list(_live_consoles)
    for console in consoles:
        console.stop()


def _end_on_signal(signum, _frame):
    raise SystemExit(128 + signum)


atexit.register(end_live_consoles)
if threading.current_thread() is threading.main_thread():
    # SIGTERM and SIGHUP end the tool as Ctrl-C does: its finally blocks and the
    # consoles' end run.
    for _signal in (signal.SIGTERM, signal.SIGHUP):
        if signal.getsignal(_signal) == signal.SIG_DFL:
            signal.signal(_signal, _end_on_signal)


def build_file_patterns():
    """The patterns of tools/build-files.txt: what a build folder holds beside the program directory."""
    with open(os.path.join(TOOLS, "build-files.txt")) as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def is_build_file(name, patterns=None):
    return any(fnmatch.fnmatchcase(name, p) for p in (patterns or build_file_patterns()))


def default_killpoints():
    """The kill-point library's source in this checkout."""
    return KILLPOINTS_SOURCE


def tool_name():
    return os.path.splitext(os.path.basename(sys.argv[0]))[0]


KILLPOINTS_FLAGS = ["-shared", "-fPIC", "-O2", "-Wall"]
KILLPOINTS_LIBS = ["-ldl", "-pthread"]


def _killpoints_key(compiler, source):
    """What the compiled library depends on: the compiler, its flags and the source's bytes."""
    digest = hashlib.sha256()
    digest.update(os.path.realpath(compiler).encode())
    digest.update(" ".join(KILLPOINTS_FLAGS + KILLPOINTS_LIBS).encode())
    with open(source, "rb") as f:
        digest.update(f.read())
    return digest.hexdigest()[:16]


def _compile_killpoints(compiler, source, library):
    built = subprocess.run([compiler] + KILLPOINTS_FLAGS + ["-o", library, source] + KILLPOINTS_LIBS,
                           capture_output=True, text=True)
    if built.returncode != 0:
        return "the kill-point library did not build (%s):\n%s" % (source, built.stderr.strip())
    return None


def _kept_killpoints(compiler, source, build):
    """The library compiled once per build: kept in the build folder under a name that carries its key, so
    that a tool run reuses it until the source (or the compiler) changes; None when the build folder takes
    no file."""
    build = os.path.abspath(build)  # the consoles load it from folders of their own
    kept = os.path.join(build, "killpoints-%s.so" % _killpoints_key(compiler, source))
    if os.path.exists(kept):
        return kept
    try:
        fd, fresh = tempfile.mkstemp(prefix=".killpoints-", suffix=".so", dir=build)
        os.close(fd)
    except OSError:
        return None
    if _compile_killpoints(compiler, source, fresh) is not None:
        os.unlink(fresh)
        return None
    os.chmod(fresh, 0o755)
    os.replace(fresh, kept)  # tools started together each compile it, and the last rename wins
    for name in os.listdir(build):
        if fnmatch.fnmatchcase(name, "killpoints-*.so") and name != os.path.basename(kept):
            try:
                os.unlink(os.path.join(build, name))
            except OSError:
                pass
    return kept


def build_killpoints(source, work, tool=None, build=None):
    """The kill-point library compiled from source; when it can't be, the tool ends saying what is missing,
    and work (a folder the tool has just made) is removed. With the build folder the tool runs against,
    the library compiled there once is reused; else it is compiled into work."""
    tool = tool or tool_name()
    problem = None
    compiler = shutil.which("cc") or shutil.which("gcc")
    library = os.path.join(work, "killpoints.so")
    if not os.path.exists(source):
        problem = "no kill-point library source at %s" % source
    elif compiler is None:
        problem = "no C compiler (cc or gcc) to build the kill-point library: `make run` installs one " \
                  "(tools/install-deps.sh run)"
    else:
        kept = _kept_killpoints(compiler, source, build) if build is not None else None
        if kept is not None:
            return kept
        problem = _compile_killpoints(compiler, source, library)
    if problem:
        shutil.rmtree(work, ignore_errors=True)
        sys.exit("%s: %s" % (tool, problem))
    return library


def run_build(build, tool=None):
    """The run build's folder; ends the tool with what to do when its console is not built."""
    tool = tool or tool_name()
    if not os.path.exists(os.path.join(build, "bravinox")):
        sys.exit("%s: no console at %s/bravinox: build it with `make build-run` (or `make run`)" % (tool, build))
    return build


def lay_out_template(build, work):
    """The program directory of a build, laid out once under work (the build's own files left out)."""
    template = os.path.join(work, "template")
    os.makedirs(template)
    patterns = build_file_patterns()
    for name in os.listdir(build):
        if is_build_file(name, patterns):
            continue
        source = os.path.join(build, name)
        target = os.path.join(template, name)
        if os.path.isdir(source):
            shutil.copytree(source, target, symlinks=True)
        else:
            shutil.copy2(source, target)
    return template


def copy_program(template, target):
    """A run's copy of a program directory: the binaries linked, the rest copied (the console writes in place)."""
    os.makedirs(target)
    for name in os.listdir(template):
        source = os.path.join(template, name)
        if os.path.isdir(source):
            shutil.copytree(source, os.path.join(target, name), symlinks=True)
        elif name in BINARIES:
            try:
                os.link(source, os.path.join(target, name))
            except OSError:
                shutil.copy2(source, os.path.join(target, name))
        else:
            shutil.copy2(source, os.path.join(target, name))


class Run:
    """One run's folders: drive C with the program directory in C:\\BX, a floppy, the arm file."""

    def __init__(self, work, template):
        self.root = tempfile.mkdtemp(dir=work)
        self.drive_c = os.path.join(self.root, "c")
        self.program = os.path.join(self.drive_c, "bx")
        self.floppy = os.path.join(self.root, "a")
        self.arm = os.path.join(self.root, "arm")
        os.makedirs(self.drive_c)
        os.makedirs(self.floppy)
        copy_program(template, self.program)

    def cut_roots(self):
        """CUT_ROOT for the kill-point library: both drives."""
        return self.drive_c + ":" + self.floppy

    def data(self, *parts):
        return os.path.join(self.program, "data", *parts)

    def lay_out(self, folder, files):
        os.makedirs(folder, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def folder_files(path, only=None):
    """name (lower case) -> bytes of the files of a folder (only those `only` accepts)."""
    files = {}
    if not os.path.isdir(path):
        return files
    for name in os.listdir(path):
        full = os.path.join(path, name)
        if os.path.isfile(full) and (only is None or only(name)):
            with open(full, "rb") as f:
                files[name.lower()] = f.read()
    return files


class Receiver:
    """The latest DMX of each universe from the sACN packets sent to a port of its own."""

    def __init__(self):
        self.lock = threading.Lock()
        self.dmx = {}
        self.packets = 0
        self.listener = sacn_receiver.Listener(self.take)
        self.port = self.listener.port

    def take(self, packet):
        with self.lock:
            self.dmx[packet.universe] = packet.levels
            self.packets += 1

    def level(self, universe, address):
        with self.lock:
            frame = self.dmx.get(universe, b"")
        return frame[address - 1] if address <= len(frame) else 0

    def snapshot(self, universes=(1, 2)):
        with self.lock:
            return tuple(self.dmx.get(u, b"") for u in universes)

    def clear(self):
        with self.lock:
            self.dmx = {}
            self.packets = 0

    def wait_until(self, probe, expected, limit_s):
        """Waits until probe() gives expected; the last value seen."""
        end = time.time() + limit_s
        seen = probe()
        while seen != expected and time.time() < end:
            time.sleep(0.02)
            seen = probe()
        return seen

    def wait_steady(self, quiet_s=0.4, limit_s=5.0):
        """The levels once they stayed the same for quiet_s (fades and steps over)."""
        end = time.time() + limit_s
        last = self.snapshot()
        since = time.time()
        while time.time() < end:
            time.sleep(0.05)
            now = self.snapshot()
            if now != last:
                last, since = now, time.time()
            elif any(last) and time.time() - since >= quiet_s:
                break
        return last

    def close(self):
        self.listener.close()


def terminal_or_pipe(terminal):
    """What a console's standard output goes to: (the terminal's end for the
    console, the end the tool reads as a file) for a pseudo-terminal, else
    (PIPE, None)."""
    if not terminal:
        return subprocess.PIPE, None
    reader, writer = os.openpty()
    return writer, os.fdopen(reader, "rb")


class Console:
    """One run of the console on a run's program directory: headless with keys on
    stdin, or in a window on display (keys by xdotool)."""

    def __init__(self, run, receiver, preload=None, cut_at=None, log=None, display=None, model=None, more_env=None):
        # more_env: more variables for the console (MIDI on, through a JACK server of the run's own).
        env = dict(os.environ, BRAVINOX_DRIVE_C=run.drive_c, BRAVINOX_DRIVE_A=run.floppy,
                   BRAVINOX_SACN="127.0.0.1:%d" % receiver.port, BRAVINOX_MIDI="off")
        env.update(more_env or {})
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0:detect_leaks=0"
        if display is None:
            env["BRAVINOX_HEADLESS"] = "1"
            env.pop("DISPLAY", None)
        else:
            env["DISPLAY"] = display
            env.pop("BRAVINOX_HEADLESS", None)
        if preload:
            # Both drives are watched: drive C with the program directory, and the floppy.
            env.update(LD_PRELOAD=preload, CUT_ROOT=run.cut_roots(), CUT_ARM=run.arm)
            if cut_at is not None:
                env["CUT_AT"] = str(cut_at)
            if log:
                env["CUT_LOG"] = log
            if model:
                env["CUT_MODEL"] = model
        self.env = env
        self.display = display
        self.receiver = receiver
        self.lines = []
        # In a window the output goes to a terminal: the sign of the main
        # screen is the terminal's copy of the text screen, which the console
        # writes only there (to a pipe it writes plain text).
        output, self.output = terminal_or_pipe(display is not None)
        self.proc = subprocess.Popen([os.path.join(run.program, "bravinox")], cwd=run.program, env=env,
                                     stdin=subprocess.PIPE, stdout=output, stderr=subprocess.STDOUT)
        with _live_lock:
            _live_consoles.add(self)
        if output != subprocess.PIPE:
            os.close(output)
        else:
            self.output = self.proc.stdout
        threading.Thread(target=self.read, daemon=True).start()
        self.window = None
        if display is not None:
            # The window takes keys once it is mapped (viewable).
            end = time.time() + 30
            while time.time() < end and self.alive():
                found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^bravinox$"], env=env,
                                       capture_output=True, text=True).stdout.split()
                if found:
                    self.window = found[0]
                    break
                time.sleep(0.1)

    def read(self):
        try:
            for raw in self.output:
                self.lines.append(raw.decode("latin-1").rstrip())
        except OSError:
            pass  # the terminal is gone with the console

    def said(self, text, since=0):
        return any(text in line for line in self.lines[since:])

    def mark(self):
        return len(self.lines)

    def wait_for(self, text, limit_s, since=0):
        end = time.time() + limit_s
        while time.time() < end:
            if self.said(text, since):
                return True
            if self.proc.poll() is not None:
                time.sleep(0.05)
                return self.said(text, since)
            time.sleep(0.02)
        return False

    def show_message_said(self):
        """A message of the show is said: not a wait's ("WAITING FOR THE DISK"),
        which a busy machine's start says while its writes still go on."""
        return any("MESSAGE:" in line and "WAITING FOR THE DISK" not in line for line in self.lines)

    def started(self, limit_s=60):
        """The main screen is up once the first message of the show is shown."""
        end = time.time() + limit_s
        while time.time() < end:
            if self.show_message_said():
                return True
            if self.proc.poll() is not None:
                time.sleep(0.05)
                return self.show_message_said()
            time.sleep(0.02)
        return False

    def window_started(self, limit_s=60):
        """In a window, which prints no messages: the start is over once the
        console has written its text screen, as the main screen comes up
        (headless, just before its first message; the terminal's copy of it
        printed, "ESC [ H" first), and DMX goes out."""
        end = time.time() + limit_s
        printed = self.wait_for("\x1b[H", limit_s)
        while self.receiver.packets == 0 and self.alive() and time.time() < end:
            time.sleep(0.05)
        return printed and self.receiver.packets > 0

    def keys(self, text, pause_s=0.0):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write(text.encode("latin-1"))
                self.proc.stdin.flush()
            except (BrokenPipeError, OSError):
                pass
        if pause_s:
            time.sleep(pause_s)

    def xkeys(self, *names, pause_s=0.15):
        """In the window: keys by their X names (ctrl+F3, Return, ...)."""
        for name in names:
            if self.proc.poll() is not None or self.window is None:
                return
            subprocess.run(["xdotool", "key", "--window", self.window, name], env=self.env, capture_output=True)
            time.sleep(pause_s)

    def xtype(self, text, pause_s=0.15):
        if self.proc.poll() is None and self.window is not None:
            subprocess.run(["xdotool", "type", "--window", self.window, "--delay", "30", text], env=self.env,
                           capture_output=True)
            time.sleep(pause_s)

    def alive(self):
        return self.proc.poll() is None

    def how_ended(self):
        """How the console ended: None while it runs, else its exit code or the signal that ended it."""
        code = self.proc.poll()
        if code is None:
            return None
        return "ended by signal %d" % -code if code < 0 else "ended with exit code %d" % code

    def killed_at_point(self):
        """True when the kill-point library ended it (SIGKILL), not a crash or an end of its own."""
        return self.proc.poll() == -signal.SIGKILL

    def wait_exit(self, limit_s):
        try:
            self.proc.wait(limit_s)
        except subprocess.TimeoutExpired:
            pass
        return not self.alive()

    def stop(self):
        """Ctrl-C (a normal end); the return code (-9 when the kill-point library killed it)."""
        try:
            if self.alive():
                self.proc.send_signal(signal.SIGINT)
                try:
                    self.proc.wait(15)
                except subprocess.TimeoutExpired:
                    pass
        finally:
            # Also when the wait above was cut short (Ctrl-C again, SIGTERM).
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait()
            with _live_lock:
                _live_consoles.discard(self)
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        return self.proc.returncode


def read_points(log):
    """The numbered points of a dry run's log: [(number, call, phase, path), ...]."""
    points = []
    if os.path.exists(log):
        with open(log) as f:
            for line in f:
                parts = line.split()
                if parts and parts[0].isdigit():
                    points.append((int(parts[0]), parts[1], parts[2] if len(parts) > 2 else "",
                                   parts[3] if len(parts) > 3 else ""))
    return points


def run_parallel(jobs, items, work, report):
    """work(item) for every item on jobs threads; report(item, result) in the order they end. When a
    work or a report fails (or the tool is stopped), the items not begun are dropped and the running
    consoles stopped, so that the tool ends at once with the error."""
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=jobs)
    try:
        futures = {pool.submit(work, item): item for item in items}
        for future in concurrent.futures.as_completed(futures):
            report(futures[future], future.result())
    except BaseException:
        pool.shutdown(wait=False, cancel_futures=True)
        end_live_consoles()
        raise
    pool.shutdown(wait=True)


def display_answers(xvfb, display, limit_s=20):
    """True once the display takes clients; False when its Xvfb ended (a display in use) or never answered."""
    end = time.time() + limit_s
    while time.time() < end and xvfb.poll() is None:
        if subprocess.run(["xdotool", "getmouselocation"], env=dict(os.environ, DISPLAY=display),
                          capture_output=True).returncode == 0:
            return True
        time.sleep(0.1)
    return False


def start_xvfb():
    """An Xvfb on a display number of our own (100 + random); (process, display) or (None, None)."""
    if not (shutil.which("Xvfb") and shutil.which("xdotool")):
        return None, None
    for _ in range(10):
        display = ":%d" % (100 + int.from_bytes(os.urandom(2), "little") % 800)
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if display_answers(xvfb, display):
            return xvfb, display
        if xvfb.poll() is None:
            xvfb.kill()
        xvfb.wait()
    return None, None


def override_mismatches(*classes):
    """Each method of the classes that takes fewer arguments than the method of a base class it
    overrides (the base's callers would pass it one too many: a TypeError deep in a sweep): a text
    per such method."""
    found = []
    positional_kinds = (inspect.Parameter.POSITIONAL_ONLY, inspect.Parameter.POSITIONAL_OR_KEYWORD)
    for cls in classes:
        for name, method in vars(cls).items():
            if not inspect.isfunction(method):
                continue
            for base in cls.__mro__[1:]:
                overridden = vars(base).get(name)
                if not inspect.isfunction(overridden):
                    continue
                wanted = inspect.signature(overridden).parameters.values()
                positional = [p for p in wanted if p.kind in positional_kinds]
                required = [p for p in positional if p.default is inspect.Parameter.empty]
                keywords = {p.name: None for p in wanted if p.kind == inspect.Parameter.KEYWORD_ONLY}
                given = inspect.signature(method)
                for count in sorted({len(required), len(positional)}):
                    try:
                        given.bind(*[None] * count, **keywords)
                    except TypeError as error:
                        found.append("%s.%s%s does not take the arguments of %s.%s%s (%s)" % (
                            cls.__name__, name, given, base.__name__, name, inspect.signature(overridden), error))
                        break
                break  # the nearest base that has it
    return found


def check_overrides(*classes, tool=None):
    """Ends the tool when a method of the classes does not take what the base's method takes."""
    found = override_mismatches(*classes)
    if found:
        sys.exit("%s: %s" % (tool or tool_name(), "; ".join(found)))
