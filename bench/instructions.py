#!/usr/bin/env python3
"""Counts the instructions of every mode of rifftree on the benchmark inputs,
with callgrind: exact and the same from run to run, where wall-clock times on
a shared machine move by 15% either way.

usage: instructions.py [--before BEFORE] RIFFTREE DATA_DIR [NAME...]

NAME picks inputs by name (see measure.INPUTS; all of them when none is
given, which takes long: callgrind runs some 50 times slower than the
program). For each input and mode the table shows the instructions, the
instructions per line of `rifftree -s` and the ratio to `rifftree -s`;
given BEFORE, another build, also its count and after / before. Up to 8 counts
run at once (counts do not depend on the load)."""
import concurrent.futures
import glob
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure import INPUTS, VARIANTS, usage_options  # noqa: E402

COLLECTED = re.compile(r"Collected : (\d+)")


def instructions(argv):
    """The instructions argv executes, stdout to /dev/null."""
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *argv],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    m = COLLECTED.search(done.stderr)
    if not m:
        sys.exit(f"callgrind gave no count for {' '.join(argv[:3])}...:\n{done.stderr}")
    return int(m.group(1))


def line_count(argv):
    return subprocess.run(argv, stdout=subprocess.PIPE).stdout.count(b"\n")


def main():
    args = sys.argv[1:]
    before = None
    if args[:1] == ["--before"] and len(args) > 1:
        before = args[1]
        args = args[2:]
    if len(args) < 2:
        sys.exit(__doc__)
    after, data, *args = args
    by_name = {item.name: item for item in INPUTS}
    names = args or list(by_name)
    unknown = [name for name in names if name not in by_name]
    if unknown:
        sys.exit(f"no input named {', '.join(unknown)}; the inputs are {' '.join(by_name)}")
    builds = [b for b in (before, after) if b]
    # The modes a build lists in its usage screen; the others show as -.
    modes = {exe: [opts for opts in VARIANTS if all(opt in usage_options(exe) for opt in opts)] for exe in builds}
    jobs = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        for name in names:
            files = sorted(glob.glob(os.path.join(data, by_name[name].pattern)))
            if not files:
                sys.exit(f"{name}: no {by_name[name].pattern} in {data}; make it with make_inputs")
            jobs[name, "lines"] = pool.submit(line_count, [after, "-s", *files])
            for exe in builds:
                for opts in modes[exe]:
                    jobs[name, exe, tuple(opts)] = pool.submit(instructions, [exe, *opts, *files])
        header = f"{'input':<10} {'command':<21} {'instructions':>14} {'per line':>9} {'/-s':>6}"
        if before:
            header += f" {'before':>14} {'/-s':>6} {'after/before':>12}"
        print(header)
        for name in names:
            lines = max(1, jobs[name, "lines"].result())
            base = {exe: jobs[name, exe, ("-s",)].result() for exe in builds}
            for opts in modes[after]:
                n = jobs[name, after, tuple(opts)].result()
                row = (f"{name:<10} {' '.join(['rifftree', *opts]):<21} {n:>14,} {n / lines:>9.1f} "
                       f"{n / base[after]:>6.2f}")
                if before and (name, before, tuple(opts)) in jobs:
                    b = jobs[name, before, tuple(opts)].result()
                    row += f" {b:>14,} {b / base[before]:>6.2f} {n / b:>12.2f}"
                elif before:
                    row += f" {'-':>14} {'-':>6} {'-':>12}"
                print(row, flush=True)


if __name__ == "__main__":
    main()
