"""What the measuring scripts that drive the console by keys share
(measure_input.py, measure_timecode.py): the console started on a program
directory with its keys from a pipe and every line of its terminal kept with
the time it came, the processes a run started noted and stopped, and a
signal that ends a run as Ctrl-C does.
"""
import os
import signal
import subprocess
import threading
import time


WINDOW_PACE_S = 1.0  # a step's pause in a window, which prints no messages


def say(text):
    print(text, flush=True)


class Children:
    """The processes this run started, noted in a file when asked (id and name, a line each), stopped at its end."""

    def __init__(self, note_path):
        self.note_path = note_path
        self.processes = []

    def started(self, process):
        self.processes.append(process)
        if self.note_path:
            name = os.path.basename(process.args[0])[:15]  # as /proc/PID/comm shows it
            with open(self.note_path, "a") as f:
                f.write("%d %s\n" % (process.pid, name))
        return process

    def stop(self):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()


def end_process(proc, limit_s=10):
    """SIGTERM, as its user ends it; SIGKILL when it has not ended within limit_s."""
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(limit_s)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def end_on_signals():
    """SIGTERM and SIGHUP end the run as Ctrl-C does: the started processes are stopped."""
    def end_run(signum, _frame):
        raise SystemExit(128 + signum)

    signal.signal(signal.SIGTERM, end_run)
    signal.signal(signal.SIGHUP, end_run)


class Console:
    """The console on a program directory, its sACN to a loopback port, its keys
    from a pipe (headless, or in the display of DISPLAY); each line of its
    terminal kept with the time it came (time.monotonic())."""

    def __init__(self, program_dir, sacn_port, headless=True, midi=True, wrapper=(), stdin=subprocess.PIPE):
        env = dict(os.environ)
        env["BRAVINOX_SACN"] = "127.0.0.1:%d" % sacn_port
        env["BRAVINOX_MACHINE"] = os.path.join(program_dir, "machine.txt")
        if headless:
            env["BRAVINOX_HEADLESS"] = "1"
        if not midi:
            env["BRAVINOX_MIDI"] = "off"
        self.headless = headless
        # In a window the output goes to a terminal: the sign of the main
        # screen is the terminal's copy of the text screen, which the console
        # writes only there (to a pipe it writes plain text).
        if headless:
            output, self.output = subprocess.PIPE, None
        else:
            reader, output = os.openpty()
            self.output = os.fdopen(reader, "rb")
        # wrapper: a command the console runs under (its arguments first), as
        # strace to slow its disk down; stdin: a file in place of the key pipe
        # (no keys can be typed then).
        self.proc = subprocess.Popen(list(wrapper) + [os.path.join(program_dir, "bravinox")], stdin=stdin,
                                     stdout=output, stderr=subprocess.STDOUT, env=env, cwd=program_dir)
        if headless:
            self.output = self.proc.stdout
        else:
            os.close(output)
        self.lock = threading.Lock()
        self.lines = []  # (time, line)
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        try:
            for raw in self.output:
                line = raw.decode(errors="replace").rstrip("\r\n")
                with self.lock:
                    self.lines.append((time.monotonic(), line))
        except OSError:
            pass  # the terminal is gone with the console

    def type(self, keys):
        """Writes the keys to the console's pipe; the time they were written."""
        t = time.monotonic()
        self.proc.stdin.write(keys.encode())
        self.proc.stdin.flush()
        return t

    def press(self, keys, sign, limit_s=10):
        """Types the keys and waits for the line that shows they were taken (one
        that holds sign); True when it came. In a window the console prints no
        messages: a pause of WINDOW_PACE_S stands for the sign there."""
        typed = self.type(keys)
        if not self.headless:
            time.sleep(WINDOW_PACE_S)
            return True
        return self.wait_line(sign, typed, limit_s) is not None

    def lines_with(self, text):
        with self.lock:
            return [line for _, line in self.lines if text in line]

    def line_after(self, text, since):
        """The time of the first line from `since` that holds text; None when none did."""
        with self.lock:
            for t, line in self.lines:
                if t >= since and text in line:
                    return t
        return None

    def started(self, limit_s=60):
        """True once the console's main screen is up: headless, its first
        message shown; in a window (DISPLAY), which prints no messages, the
        window viewable and the text screen written as the main screen comes
        up (the copy of it on standard output, "ESC [ H" first)."""
        if self.headless:
            return self.wait_line("MESSAGE:", 0, limit_s) is not None
        found = subprocess.run(["timeout", str(limit_s), "xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                str(self.proc.pid)], capture_output=True, text=True)
        return found.returncode == 0 and self.wait_line("\x1b[H", 0, limit_s) is not None

    def wait_line(self, text, since, limit_s=30):
        """The time of the first line from `since` that holds text, waited for up to limit_s; None after it."""
        end = time.monotonic() + limit_s
        while True:
            t = self.line_after(text, since)
            if t is not None or time.monotonic() >= end or self.proc.poll() is not None:
                return t
            time.sleep(0.01)

    def tail(self, n=40):
        with self.lock:
            return "\n".join(line for _, line in self.lines[-n:])

    def cpu_s(self):
        """User and system time of all its threads, in seconds."""
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def end(self):
        end_process(self.proc)


# --- the demo show by keys -------------------------------------------------------------------

INTENSITY_1 = 14  # fixture 1's INTENSITY: universe 1, address 14 of the demo rig
TO_MEM = "\x0b"  # Ctrl+K latches TO-MEM, and lets it go again
CUE, CLEAR, BANK_DOWN = "K*073", "K*141", "K*071"


def set_intensity(console, record, address, level, limit_s=10):
    """The selected fixture's INTENSITY typed (its fader key, the value, Enter);
    True once sACN shows the level at the address (record: universe 1)."""
    typed = console.type("K*134K*183%03d\n" % level)
    return record.wait_level(address, lambda v: v == level, typed, limit_s) is not None


def store_cue(console, record, cue, level):
    """Fixture 1 (selected) at the level, stored as the cue: TO-MEM held with
    CUE, the cue key and Enter, then Enter stores the point cue the editor
    offers (fade-in 2 s). True when the console showed each step."""
    if not set_intensity(console, record, INTENSITY_1, level):
        return False
    console.type(TO_MEM)
    if not console.press(CUE, "GIVE DESTINATION CUE"):
        return False
    console.type(TO_MEM)
    return (console.press("K*%03d\n" % cue, "PROGRAM POINTCUE (ESC=CANCEL)")
            and console.press("\n", "IS IN USE"))


def store_playback_1(console, record, address):
    """The programmer (the selected fixture at full on the address) stored into
    playback 1: TO-MEM held with playback 1's flash key, the fade mode offered
    taken with Enter. True when the console showed each step."""
    if not set_intensity(console, record, address, 255):
        return False
    console.type(TO_MEM)
    if not console.press("K*291", "1=FADE CHANNELS"):
        return False
    console.type(TO_MEM)
    return console.press("\n", "IS IN USE")


def go_to_cue(console, record, cue, level, limit_s=10):
    """The cue on the cue screen, then BANK DOWN back to the fixture page; the
    arrival of the first packet in which fixture 1's INTENSITY shows the cue's
    level (its fade over), None when none did within limit_s."""
    typed = console.type(CUE + "K*%03d" % cue + BANK_DOWN)
    return record.wait_level(INTENSITY_1, lambda v: v == level, typed, limit_s)
