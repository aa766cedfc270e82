#!/usr/bin/env python3
"""A terminal for a console's standard output, logged to a file.

In a window the console prints no messages; what shows that its main screen
is up is the terminal's copy of its text screen ("ESC [ H" first), which it
writes only where its standard output is a terminal (to a pipe or a file it
writes plain text). This opens a pseudo-terminal, prints the terminal's
name on standard output, and copies what is written to it into LOG until it
is stopped. The console is started by the caller with its output on that
name, so the caller keeps the console's own process id.

    python3 tools/pty_log.py LOG >NAME_FILE &
    ./bravinox </dev/null >"$(cat NAME_FILE)" 2>&1 &
"""
import os
import sys
import termios
import tty


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: pty_log.py LOG")
    master, slave = os.openpty()
    tty.setraw(slave, termios.TCSANOW)  # bytes as written: no line-end translation
    print(os.ttyname(slave), flush=True)
    # The slave stays open here, so the terminal outlives a console that ends.
    with open(sys.argv[1], "wb", buffering=0) as log:
        while True:
            try:
                data = os.read(master, 65536)
            except OSError:
                break
            if not data:
                break
            log.write(data)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
