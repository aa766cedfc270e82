#!/usr/bin/env python3
"""The console headless with a standard output nobody reads, as a user meets it.

On a copy of the run build's demo it stores the README's cue 2 (fixture 1's
INTENSITY, address 14, at 255 with a 2 s fade-in), then starts the console again
with its standard output a pipe that nobody reads (`| less` left unscrolled;
--closed: a pipe whose reader has gone, as `| head -3`; --head-bytes N: the
pipe read by `head -c N`, which takes N bytes and ends), types 1,500 value entries
on fixture 2 (some 100 KB of output), plays cue 2 and ends the console with
K*999 (--ctrl-c: with SIGINT). It prints what a receiver of the sACN saw:

    fade: 2.01 s from 0 to 255 in 82 steps, longest level held 1 packets, longest gap 23 ms
    end: exit code 1, 0.05 s after K*999, stream-terminated packets: universe 1: 3, universe 2: 3
    standard error: bravinox: 1258 lines of output not written at the end: the reader is slow

    tools/stalled-output.py [--build build/run] [--closed | --head-bytes N] [--ctrl-c]
"""
import argparse
import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sweep_common  # noqa: E402

INTENSITY = 14          # fixture 1 of the demo rig, universe 1
FIXTURE_2_INTENSITY = 30
OPTION_STREAM_TERMINATED = 0x40
LIMIT = 60.0            # the longest wait for any sign of the console


class Receiver:
    """sACN on a free loopback port: universe 1's packets with their arrival times, the terminated packets."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind(("127.0.0.1", 0))
        self.destination = "127.0.0.1:%d" % self.socket.getsockname()[1]
        self.packets = []      # (arrival, levels of universe 1)
        self.terminated = {}   # universe: packets

    def take(self, seconds):
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.socket], [], [], left)[0]:
                return
            data = self.socket.recv(1024)
            arrived = time.monotonic()
            if len(data) < 126:
                continue
            universe = data[113] << 8 | data[114]
            if data[112] & OPTION_STREAM_TERMINATED:
                self.terminated[universe] = self.terminated.get(universe, 0) + 1
            elif universe == 1:
                self.packets.append((arrived, data[126:]))

    def level(self, address):
        return self.packets[-1][1][address - 1] if self.packets else None

    def wait_for(self, condition, what):
        end = time.monotonic() + LIMIT
        while time.monotonic() < end:
            self.take(0.01)
            if condition():
                return
        sys.exit("stalled-output: no sign of %s within %d s" % (what, LIMIT))


def start(program, receiver, stdout, stderr=subprocess.DEVNULL):
    env = dict(os.environ, BRAVINOX_HEADLESS="1", BRAVINOX_SACN=receiver.destination, BRAVINOX_MIDI="off")
    return subprocess.Popen(["./bravinox"], cwd=program, env=env, stdin=subprocess.PIPE, stdout=stdout,
                            stderr=stderr)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(sweep_common.REPO, "build", "run"))
    parser.add_argument("--closed", action="store_true", help="the reader has gone (else: it never reads)")
    parser.add_argument("--head-bytes", type=int, metavar="N", help="the reader is `head -c N`")
    parser.add_argument("--ctrl-c", action="store_true", help="end with SIGINT (else: K*999)")
    args = parser.parse_args()
    build = sweep_common.run_build(args.build)
    with tempfile.TemporaryDirectory() as work:
        template = sweep_common.lay_out_template(build, work)
        program = os.path.join(work, "bx")
        sweep_common.copy_program(template, program)

        receiver = Receiver()
        log = open(os.path.join(work, "store.txt"), "w")
        console = start(program, receiver, log)
        receiver.wait_for(lambda: receiver.packets, "sACN from the console")
        console.stdin.write(b"K*001K*143K*143K*134K*183255\n\x0bK*073\x0bK*002\n\nK*073K*002")
        console.stdin.flush()
        receiver.wait_for(lambda: "CUE 2.0 (PAGE 1) IS IN USE" in open(log.name).read(), "cue 2 stored")
        console.stdin.write(b"K*999")
        console.stdin.close()
        console.wait(LIMIT)

        read_end, write_end = os.pipe()
        receiver = Receiver()
        errors = open(os.path.join(work, "errors.txt"), "w")
        console = start(program, receiver, write_end, errors)
        os.close(write_end)
        head = None
        if args.head_bytes is not None:
            head = subprocess.Popen(["head", "-c", str(args.head_bytes)], stdin=read_end, stdout=subprocess.DEVNULL)
            os.close(read_end)
        elif args.closed:
            os.close(read_end)
        receiver.wait_for(lambda: receiver.packets, "sACN from the console")
        entries = b"K*077K*002K*134" + b"".join(b"K*183%03d\n" % (100 + i % 100) for i in range(1500))
        console.stdin.write(entries + b"K*183077\n")
        console.stdin.flush()
        receiver.wait_for(lambda: receiver.level(FIXTURE_2_INTENSITY) == 77, "the value entries taken")
        fade_from = len(receiver.packets)
        console.stdin.write(b"K*077K*073K*002")
        console.stdin.flush()
        receiver.wait_for(lambda: receiver.level(INTENSITY) == 255, "the fade's end")
        fade = [(at, levels[INTENSITY - 1]) for at, levels in receiver.packets[fade_from:]]
        moving = [i for i in range(1, len(fade)) if fade[i][1] != fade[i - 1][1]]
        held = longest = 1
        for i in range(1, len(fade)):
            held = held + 1 if fade[i][1] == fade[i - 1][1] and 0 < fade[i][1] < 255 else 1
            longest = max(longest, held)
        gaps = [fade[i][0] - fade[i - 1][0] for i in range(1, len(fade))]
        # From the last packet at the start level to the first at the end.
        start_at = fade[moving[0] - 1][0] if moving else fade[-1][0]
        print("fade: %.2f s from 0 to 255 in %d steps, longest level held %d packets, longest gap %d ms"
              % (fade[-1][0] - start_at, len(moving), longest, max(gaps) * 1000 if gaps else 0))

        asked = time.monotonic()
        if args.ctrl_c:
            console.send_signal(signal.SIGINT)
        else:
            console.stdin.write(b"K*999")
            console.stdin.flush()
        while console.poll() is None and time.monotonic() - asked < LIMIT:
            receiver.take(0.01)
        ended = time.monotonic() - asked
        receiver.take(0.2)
        how = "Ctrl-C" if args.ctrl_c else "K*999"
        if console.returncode is None:
            console.kill()
            sys.exit("end: the console did not end within %d s of %s" % (LIMIT, how))
        print("end: exit code %d, %.2f s after %s, stream-terminated packets: universe 1: %d, universe 2: %d"
              % (console.returncode, ended, how, receiver.terminated.get(1, 0), receiver.terminated.get(2, 0)))
        errors.close()
        for line in open(errors.name):
            if "at the end" in line:
                print("standard error: " + line.rstrip())
        if head is not None:
            print("head -c %d: %s" % (args.head_bytes, "ended, exit code %d" % head.returncode
                                      if head.poll() is not None else "still reading"))
        elif not args.closed:
            os.close(read_end)


if __name__ == "__main__":
    main()
