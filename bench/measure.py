#!/usr/bin/env python3
"""Times rifftree against the two floors on each benchmark input.

usage: measure.py RIFFTREE FLOOR DATA_DIR [RUNS]

Every command runs RUNS times (default 5) with stdout to /dev/null; the table
shows the median wall time, the ratio to each floor, and the peak resident
memory (from /usr/bin/time, as "Maximum resident set size" of time -v)."""
import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time


def once(argv):
    # Peak memory through /usr/bin/time: a child forked from this Python
    # process would count Python's own pages in its maximum.
    with tempfile.NamedTemporaryFile("r") as rss, open(os.devnull, "w") as devnull:
        start = time.perf_counter()
        status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", rss.name, *argv], stdout=devnull)
        elapsed = time.perf_counter() - start
        return elapsed, int(rss.read().split()[-1]), status


def median_run(argv, runs):
    results = [once(argv) for _ in range(runs)]
    return statistics.median(r[0] for r in results), max(r[1] for r in results), results[0][2]


def main():
    rifftree, floor, data = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    wavs = sorted(glob.glob(os.path.join(data, "wav", "*.wav")))
    inputs = [
        ("1,000,000 chunks", [os.path.join(data, "chunks.avi")]),
        ("sparse 6 GiB", [os.path.join(data, "sparse.avi")]),
        ("nested 20,000", [os.path.join(data, "nested.riff")]),
        ("10,000 WAVE files", wavs),
    ]
    print(f"median of {runs} runs, stdout to /dev/null")
    print(f"{'input':<20} {'command':<22} {'seconds':>9} {'/printf':>8} {'/fast':>7} {'peak KiB':>9} {'status':>6}")
    for name, files in inputs:
        floor_printf = median_run([floor, "printf", *files], runs)
        floor_fast = median_run([floor, "fast", *files], runs)
        rows = [
            ("rifftree -s", median_run([rifftree, "-s", *files], runs)),
            ("rifftree", median_run([rifftree, *files], runs)),
            ("floor printf", floor_printf),
            ("floor fast", floor_fast),
        ]
        for label, (secs, rss, status) in rows:
            print(f"{name:<20} {label:<22} {secs:9.4f} {secs / floor_printf[0]:8.2f} {secs / floor_fast[0]:7.2f} "
                  f"{rss:9d} {status:6d}")


if __name__ == "__main__":
    main()
