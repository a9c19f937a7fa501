#!/usr/bin/env python3
"""Runs every mode of two rifftree builds over a folder of inputs and
reports each input whose stdout, stderr or exit status differ.

usage: compare_base.py BASE_EXE NEW_EXE INPUT_DIR

Both programs run as "rifftree" (argv[0] is in some messages), from the
input folder, so the outputs name the same paths."""
import concurrent.futures
import itertools
import os
import subprocess
import sys

MODES = [[]] + [list(m) for n in (1, 2, 3) for m in itertools.combinations(["-s", "-v", "-c", "-j"], n)]


def run(exe, args, cwd):
    p = subprocess.run(args, executable=exe, cwd=cwd, capture_output=True, timeout=120)
    return p.stdout, p.stderr, p.returncode


def compare(base, new, cwd, name):
    bad = []
    for mode in MODES:
        args = ["rifftree"] + mode + [name]
        if run(base, args, cwd) != run(new, args, cwd):
            bad.append(" ".join(mode) or "(detailed)")
    return name, bad


def main():
    base, new, inputs = (os.path.abspath(a) for a in sys.argv[1:4])
    names = sorted(os.listdir(inputs))
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        for name, bad in pool.map(lambda n: compare(base, new, inputs, n), names):
            if bad:
                failed += 1
                print(f"DIFFERS {name}: {', '.join(bad)}")
    # Several files in one run: the order of records and messages.
    group = names[:40]
    for mode in MODES:
        args = ["rifftree"] + mode + group + ["no-such-file"]
        if run(base, args, inputs) != run(new, args, inputs):
            failed += 1
            print(f"DIFFERS (many files) {' '.join(mode)}")
    print(f"{len(names)} inputs, {len(MODES)} modes: {failed} differ")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
