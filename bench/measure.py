#!/usr/bin/env python3
"""Times rifftree against the two floors on each benchmark input.

usage: measure.py RIFFTREE FLOOR DATA_DIR [RUNS]

Every command runs RUNS times (default 5) with stdout to /dev/null; the table
shows the median wall time, the ratio to each floor, and the peak resident
memory (from /usr/bin/time, the "Maximum resident set size" of time -v),
and the exit status."""
import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time


def seconds(argv):
    devnull = os.open(os.devnull, os.O_WRONLY)
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    os.close(devnull)
    return elapsed, os.waitstatus_to_exitcode(status)


def peak_kib(argv):
    # Through /usr/bin/time: a child spawned from this Python process would
    # count Python's own pages in its maximum.
    with tempfile.NamedTemporaryFile("r") as rss, open(os.devnull, "w") as devnull:
        subprocess.call(["/usr/bin/time", "-f", "%M", "-o", rss.name, *argv], stdout=devnull)
        return int(rss.read().split()[-1])


def median_run(argv, runs):
    results = [seconds(argv) for _ in range(runs)]
    return statistics.median(r[0] for r in results), peak_kib(argv), results[0][1]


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
