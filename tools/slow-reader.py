#!/usr/bin/env python3
"""How fast the console takes piped keys while its standard output is read slowly, as a user meets it.

On a copy of the run build's demo it starts the console headless with its standard
output a pipe, types 2,000 value entries on fixture 2 (each prints message lines) and
times them from the first key to the last entry's level (77) on sACN, twice a round:
with a reader of 100 bytes a second (`| pv -L 100`), and with a reader that takes
everything at once. A console whose key intake waits on its output shows the slow
reader's time well above the other's:

    slow reader (100 B/s): 0.61 s (run's CPU 1.20 s)   reader keeping up: 0.58 s (run's CPU 1.25 s)
    ...
    median of 3: slow reader 0.62 s, reader keeping up 0.57 s

The run's CPU (the console's whole run, start and end included) tells a console that
works more for a slow reader from one that only waited on a busy machine.

    tools/slow-reader.py [--build build/run] [--rounds 3] [--entries 2000]
"""
import argparse
import os
import select
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sweep_common  # noqa: E402

FIXTURE_2_INTENSITY = 30  # universe 1
LIMIT = 120.0             # the longest wait for any sign of the console
SLOW_BYTES_PER_SECOND = 100


class Receiver:
    """sACN on a free loopback port: universe 1's latest levels."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind(("127.0.0.1", 0))
        self.destination = "127.0.0.1:%d" % self.socket.getsockname()[1]
        self.levels = None

    def take(self, seconds):
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.socket], [], [], left)[0]:
                return
            data = self.socket.recv(1024)
            if len(data) >= 126 and (data[113] << 8 | data[114]) == 1 and not data[112] & 0x40:
                self.levels = data[126:]

    def wait_for(self, condition, what):
        end = time.monotonic() + LIMIT
        while time.monotonic() < end:
            self.take(0.005)
            if condition():
                return time.monotonic()
        sys.exit("slow-reader: no sign of %s within %d s" % (what, LIMIT))


def read_output(fd, slow, stop):
    """Reads the console's output: 10 bytes each tenth of a second when slow, else all that comes."""
    while not stop.is_set():
        if slow:
            time.sleep(10 / SLOW_BYTES_PER_SECOND)
            want = 10
        else:
            want = 65536
        if not select.select([fd], [], [], 0.1)[0]:
            continue
        try:
            if not os.read(fd, want):
                return
        except OSError:
            return


def one_run(template, work, slow, entries):
    """Seconds from the first key to the last entry's level on sACN, and the CPU seconds of the whole run."""
    program = os.path.join(work, "bx-%s-%d" % ("slow" if slow else "fast", time.monotonic_ns()))
    sweep_common.copy_program(template, program)
    receiver = Receiver()
    read_end, write_end = os.pipe()
    stop = threading.Event()
    reader = threading.Thread(target=read_output, args=(read_end, slow, stop), daemon=True)
    reader.start()
    env = dict(os.environ, BRAVINOX_HEADLESS="1", BRAVINOX_SACN=receiver.destination, BRAVINOX_MIDI="off")
    console = subprocess.Popen(["./bravinox"], cwd=program, env=env, stdin=subprocess.PIPE, stdout=write_end,
                               stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        receiver.wait_for(lambda: receiver.levels is not None, "sACN from the console")
        keys = b"K*077K*002K*134" + b"".join(b"K*183%03d\n" % (100 + i % 100) for i in range(entries))
        keys += b"K*183077\n"
        typed = time.monotonic()
        console.stdin.write(keys)
        console.stdin.flush()
        taken = receiver.wait_for(lambda: receiver.levels[FIXTURE_2_INTENSITY - 1] == 77, "the last entry taken")
        console.stdin.write(b"K*999")
        console.stdin.flush()
        cpu = None
        end = time.monotonic() + LIMIT
        while cpu is None and time.monotonic() < end:
            pid, _, usage = os.wait4(console.pid, os.WNOHANG)
            if pid == console.pid:
                console.returncode = 0
                cpu = usage.ru_utime + usage.ru_stime
            else:
                time.sleep(0.01)
        return taken - typed, cpu if cpu is not None else float("nan")
    finally:
        if console.poll() is None:
            console.kill()
            console.wait()
        stop.set()
        reader.join()
        os.close(read_end)
        receiver.socket.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(sweep_common.REPO, "build", "run"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--entries", type=int, default=2000)
    args = parser.parse_args()
    build = sweep_common.run_build(args.build)
    slow_times, fast_times = [], []
    with tempfile.TemporaryDirectory() as work:
        template = sweep_common.lay_out_template(build, work)
        for _ in range(args.rounds):
            slow, slow_cpu = one_run(template, work, True, args.entries)
            fast, fast_cpu = one_run(template, work, False, args.entries)
            slow_times.append(slow)
            fast_times.append(fast)
            print("slow reader (%d B/s): %.2f s (run's CPU %.2f s)   reader keeping up: %.2f s (run's CPU %.2f s)"
                  % (SLOW_BYTES_PER_SECOND, slow, slow_cpu, fast, fast_cpu), flush=True)
    print("median of %d: slow reader %.2f s, reader keeping up %.2f s"
          % (args.rounds, statistics.median(slow_times), statistics.median(fast_times)))


if __name__ == "__main__":
    main()
