#!/usr/bin/env bash
# Times rifftree on inputs of bench/make_inputs.cpp read through a pipe
# (cat FILE | rifftree MODE -) beside the same file read directly
# (rifftree MODE FILE), with -s and -c -s: the median wall time of RUNS
# paired runs, the peak resident memory of rifftree, and the ratio of the
# pipe to the direct read.  Output goes to /dev/null in both.  The inputs:
# the 500,000-chunk AVI, and riff2m's 2,000,000 chunks of 0 to 12 bytes in
# one WAVE form, where the check asks at every chunk whether the stream
# goes a little past the forward window.
# usage: bench/pipe.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x /usr/bin/time ] || { sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo; $sudo apt-get update -qq && $sudo apt-get install -y -qq time; }
runs=${1:-15}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DRIFFTREE_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
data=build-bench/data
mkdir -p "$data"
g++ -std=c++20 -O2 -o build-bench/make_inputs bench/make_inputs.cpp
build-bench/make_inputs "$data" avi500k riff2m
python3 - "$runs" build-bench/rifftree "$data/avi500k.avi" "$data/riff2m.wav" <<'EOF'
import statistics, subprocess, sys, time

runs, exe, inputs = int(sys.argv[1]), sys.argv[2], sys.argv[3:]


def wall(line):
    start = time.perf_counter()
    subprocess.run(["sh", "-c", line + " > /dev/null"])
    return time.perf_counter() - start


def peak_kib(line):
    done = subprocess.run(["sh", "-c", line + " > /dev/null"], capture_output=True, text=True)
    return int(done.stderr.strip().splitlines()[-1])


print(f"{'input':12} {'mode':8} {'read':8} {'median ms':>10} {'peak KiB':>9} {'ratio':>6}")
for path in inputs:
    label = path.rsplit("/", 1)[-1]
    for mode in ("-s", "-c -s"):
        direct = f"'{exe}' {mode} '{path}'"
        piped = f"cat '{path}' | '{exe}' {mode} -"
        times = {"direct": [], "pipe": []}
        for _ in range(runs):
            times["direct"].append(wall(direct))
            times["pipe"].append(wall(piped))
        base = statistics.median(times["direct"])
        for name, line, timed in (("direct", f"/usr/bin/time -f %M {direct}", times["direct"]),
                                  ("pipe", f"cat '{path}' | /usr/bin/time -f %M '{exe}' {mode} -", times["pipe"])):
            median = statistics.median(timed)
            print(f"{label:12} {mode:8} {name:8} {median * 1000:10.1f} {peak_kib(line):9d} {median / base:6.2f}")
EOF
