#!/usr/bin/env python3
"""How smoothly the levels of a sACN log move: frames that stand still in the
middle of motion, and frames that move twice.

    python3 tools/frame_motion.py LOG [--since T] [--until T] [--name NAME]

LOG is a log of tools/sacn_receiver.py with every level. Per universe, in
the order the packets came:

- a frame in motion is one whose levels differ from the frame before, or a
  still one between two such (a run of at most three equal frames between
  two changes: a longer run is the show at rest);
- a still frame is a frame in motion equal to the one before;
- a double step is a frame that moves the channels moving smoothly about
  them (at least 2 levels a frame, the same way) by 1.7 times or more the
  mean of the steps before and after it (the step before a still counts as
  the step before);
- a fade is a run of one channel moving one way for 1.6 to 2.6 s, at least
  2 levels a frame on average and 40 in all; its still frames are those
  where it stood between two steps of at least 2 levels (an effect's turn,
  where it moves slowly, is no still frame).
"""
import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sacn_receiver  # noqa: E402

REST_RUN = 4         # equal frames in a row from which the show rests
SMOOTH_STEP = 2      # levels a frame from which a channel moves smoothly
DOUBLE_RATIO = 1.7
FADE_SECONDS = (1.6, 2.6)
FADE_MIN_STEP = 2.0
FADE_MIN_TOTAL = 40


def steps(a, b):
    return [y - x for x, y in zip(a, b)]


def motion(levels):
    """(frames in motion, still frames, double steps) of one universe's frames."""
    n = len(levels)
    changed = [i > 0 and levels[i] != levels[i - 1] for i in range(n)]
    in_motion, still = 0, 0
    i = 1
    while i < n:
        if changed[i]:
            in_motion += 1
            i += 1
            continue
        run_end = i
        while run_end < n and not changed[run_end]:
            run_end += 1
        run = run_end - i  # equal frames after the change before
        if run_end < n and run < REST_RUN and changed[i - 1]:
            in_motion += run
            still += run
        i = run_end
    doubles = 0
    for i in range(2, n - 1):
        if not changed[i] or not changed[i + 1]:
            continue
        before_at = i - 1
        while before_at > 0 and not changed[before_at] and i - before_at <= 3:
            before_at -= 1
        if not changed[before_at]:
            continue
        before = steps(levels[before_at - 1], levels[before_at])
        now = steps(levels[i - 1], levels[i])
        after = steps(levels[i], levels[i + 1])
        ratios = [abs(d) / ((abs(b) + abs(a)) / 2) for b, d, a in zip(before, now, after)
                  if abs(b) >= SMOOTH_STEP and abs(a) >= SMOOTH_STEP and b * d > 0 and a * d > 0]
        if ratios and statistics.median(ratios) >= DOUBLE_RATIO:
            doubles += 1
    return in_motion, still, doubles


def fades(times, levels):
    """Per fade found, the number of its still frames."""
    found = []

    def close(c, start, end):
        while end > start and levels[end][c] == levels[end - 1][c]:
            end -= 1  # the rest after the fade is no part of it
        total = abs(levels[end][c] - levels[start][c])
        frames = end - start
        seconds = times[end] - times[start]
        if (FADE_SECONDS[0] <= seconds <= FADE_SECONDS[1] and frames > 0 and total >= FADE_MIN_TOTAL
                and total / frames >= FADE_MIN_STEP):
            found.append(sum(1 for k in range(start + 2, end) if levels[k][c] == levels[k - 1][c]
                             and abs(levels[k - 1][c] - levels[k - 2][c]) >= SMOOTH_STEP
                             and abs(levels[k + 1][c] - levels[k][c]) >= SMOOTH_STEP))

    n = len(levels)
    for c in range(len(levels[0]) if n else 0):
        start, direction = 0, 0
        for i in range(1, n):
            d = levels[i][c] - levels[i - 1][c]
            if d == 0:
                continue
            if direction == 0:
                start, direction = i - 1, d
            elif (d > 0) != (direction > 0):
                close(c, start, i - 1)
                start, direction = i - 1, d
        if direction != 0:
            close(c, start, n - 1)
    return found


def report(path, since=None, until=None, name=""):
    universes = sacn_receiver.read_log(path, since, until)
    lines = []
    totals = [0, 0, 0]
    all_fades = []
    for u in sorted(universes):
        packets = universes[u]
        levels = [p.levels for p in packets]
        if not levels or not levels[0]:
            continue
        in_motion, still, doubles = motion(levels)
        found = fades([p.at for p in packets], levels)
        totals = [totals[0] + in_motion, totals[1] + still, totals[2] + doubles]
        all_fades += found
        lines.append("  universe %d: %d frames, %d in motion, %d still (%.2f %%), %d double steps; %d fades, "
                     "the most still frames in one %d"
                     % (u, len(levels), in_motion, still, 100.0 * still / in_motion if in_motion else 0, doubles,
                        len(found), max(found, default=0)))
    share = 100.0 * totals[1] / totals[0] if totals[0] else 0.0
    head = ("%s: %d frames in motion, %d still (%.2f %%), %d double steps; %d fades, %d with more than one still "
            "frame" % (name or path, totals[0], totals[1], share, totals[2], len(all_fades),
                       sum(1 for f in all_fades if f > 1)))
    return "\n".join([head] + lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("log")
    parser.add_argument("--since", type=float)
    parser.add_argument("--until", type=float)
    parser.add_argument("--name", default="")
    args = parser.parse_args()
    print(report(args.log, args.since, args.until, args.name))


if __name__ == "__main__":
    main()
