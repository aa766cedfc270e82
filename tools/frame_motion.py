#!/usr/bin/env python3
"""How smoothly the levels of a sACN log move: frames that stand still in the
middle of motion, freezes, and frames that move twice.

    python3 tools/frame_motion.py LOG [--since T] [--until T] [--name NAME]

LOG is a log of tools/sacn_receiver.py with every level. Per universe, in
the order the packets came:

- a run is the frames equal to the one before them, between two frames
  whose levels changed;
- a freeze is a run of REST_RUN (4) or more frames with motion on both
  sides: a channel that moved into the run goes on the same way out of it
  (the show stood still in the middle of its motion, then jumped); its
  length is the run's frames and the time from the last change to the next;
- a longer run that is no freeze is the show at rest, and left out;
- a frame in motion is one whose levels differ from the frame before, or a
  frame of a shorter run or of a freeze;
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

REST_RUN = 4         # equal frames in a row from which the show rests, unless its motion goes on
SMOOTH_STEP = 2      # levels a frame from which a channel moves smoothly
DOUBLE_RATIO = 1.7
FADE_SECONDS = (1.6, 2.6)
FADE_MIN_STEP = 2.0
FADE_MIN_TOTAL = 40


def steps(a, b):
    return [y - x for x, y in zip(a, b)]


def equal_runs(levels):
    """The runs of equal frames between two changes: (first, end) with levels[first:end] equal to
    levels[first - 1], levels[first - 1] a change and levels[end] the next."""
    n = len(levels)
    changed = [i > 0 and levels[i] != levels[i - 1] for i in range(n)]
    runs = []
    i = 1
    while i < n:
        if changed[i]:
            i += 1
            continue
        end = i
        while end < n and not changed[end]:
            end += 1
        if end < n and changed[i - 1]:
            runs.append((i, end))
        i = end
    return runs


def goes_on(levels, first, end):
    """True when a channel that moved into the run moves the same way out of it."""
    if first < 2:
        return False
    into = steps(levels[first - 2], levels[first - 1])
    out = steps(levels[end - 1], levels[end])
    return any(a * b > 0 for a, b in zip(into, out))


def is_freeze(levels, first, end):
    return end - first >= REST_RUN and goes_on(levels, first, end)


def freezes(times, levels):
    """The freezes of one universe's frames: (frames, seconds from the last change to the next) each."""
    return [(end - first, times[end] - times[first - 1]) for first, end in equal_runs(levels)
            if is_freeze(levels, first, end)]


def motion(levels):
    """(frames in motion, still frames, double steps) of one universe's frames."""
    n = len(levels)
    changed = [i > 0 and levels[i] != levels[i - 1] for i in range(n)]
    still = 0
    for first, end in equal_runs(levels):
        if end - first < REST_RUN or is_freeze(levels, first, end):
            still += end - first
    in_motion = sum(changed) + still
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


def describe_freezes(found):
    """The count of freezes and the longest, as the report says them."""
    if not found:
        return "no freeze"
    frames, seconds = max(found)
    return "%d freeze%s, the longest %d frames (%.0f ms)" % (len(found), "" if len(found) == 1 else "s", frames,
                                                           seconds * 1000)


def report(path, since=None, until=None, name=""):
    universes = sacn_receiver.read_log(path, since, until)
    lines = []
    totals = [0, 0, 0]
    all_fades = []
    all_freezes = []
    for u in sorted(universes):
        packets = universes[u]
        levels = [p.levels for p in packets]
        if not levels or not levels[0]:
            continue
        in_motion, still, doubles = motion(levels)
        times = [p.at for p in packets]
        found = fades(times, levels)
        frozen = freezes(times, levels)
        totals = [totals[0] + in_motion, totals[1] + still, totals[2] + doubles]
        all_fades += found
        all_freezes += frozen
        lines.append("  universe %d: %d frames, %d in motion, %d still (%.2f %%), %s, %d double steps; %d fades, "
                     "the most still frames in one %d"
                     % (u, len(levels), in_motion, still, 100.0 * still / in_motion if in_motion else 0,
                        describe_freezes(frozen), doubles, len(found), max(found, default=0)))
    share = 100.0 * totals[1] / totals[0] if totals[0] else 0.0
    head = ("%s: %d frames in motion, %d still (%.2f %%), %s, %d double steps; %d fades, %d with more than one "
            "still frame" % (name or path, totals[0], totals[1], share, describe_freezes(all_freezes), totals[2],
                             len(all_fades), sum(1 for f in all_fades if f > 1)))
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
