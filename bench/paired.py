#!/usr/bin/env python3
"""Times two builds of rifftree against each other, every mode on each input.

usage: paired.py BEFORE AFTER DATA_DIR [RUNS [NAME...]]

Each of RUNS rounds runs every mode of an input once with each build, in
turn (which goes first alternates), so that the two medians of a row come
from the same state of the machine. The last column is after / before."""
import glob
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure import INPUTS, VARIANTS, timed_run, usage_options  # noqa: E402


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    before, after, data = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    names = sys.argv[5:] or [item.name for item in INPUTS]
    by_name = {item.name: item for item in INPUTS}
    # The modes that both builds list on their usage screens.
    options = usage_options(before) & usage_options(after)
    variants = [opts for opts in VARIANTS if all(opt in options for opt in opts)]
    print(f"median of {runs} paired runs, stdout to /dev/null")
    print(f"{'input':<10} {'command':<16} {'before':>9} {'after':>9} {'ratio':>6}")
    worst = 0.0
    for name in names:
        files = sorted(glob.glob(os.path.join(data, by_name[name].pattern)))
        for opts in variants:
            times = {before: [], after: []}
            for k in range(runs):
                order = (before, after) if k % 2 == 0 else (after, before)
                for exe in order:
                    seconds, _ = timed_run([exe, *opts, *files])
                    times[exe].append(float("inf") if seconds is None else seconds)
            b, a = statistics.median(times[before]), statistics.median(times[after])
            worst = max(worst, a / b)
            label = " ".join(["rifftree", *opts])
            print(f"{name:<10} {label:<16} {b:>9.4f} {a:>9.4f} {a / b:>6.2f}", flush=True)
    print(f"largest ratio: {worst:.2f}")


if __name__ == "__main__":
    main()
