#!/usr/bin/env python3
"""Times rifftree against the I/O limit and a hand-written walker on each
benchmark input.

usage: measure.py RIFFTREE HAND_WALK IO_LIMIT DATA_DIR [RUNS [NAME...]]

NAME picks inputs by name (see INPUTS; all of them when none is given).
Runs are paired: each of RUNS rounds runs every command of an input once, in
turn, so the medians of one input come from the same state of the machine.
Stdout goes to /dev/null; a command still running after TIMEOUT seconds is
killed, shown as "timeout" and not run again.

The rows are `rifftree -s`, `rifftree`, the variants whose options the
binary's usage screen lists (-v, -j, -c, --map), and three references:
- `io limit`: bench/io_limit.c replays the open, pread and close calls that
  `rifftree -s` made on the input (taken with strace) and writes the output
  `rifftree -s` printed, read into memory beforehand: the time the machine
  needs for the I/O of the run alone;
- `cat output`: cat of that output, to /dev/null;
- `hand walk`: bench/hand_walk.c, a simple walker over a memory mapping with
  hand-made formatting. Before timing, its output is checked once against
  that of `rifftree -s`; when they differ its row is left out.
On the inputs that ask for them, the peers run in the same rounds:
`ffprobe -show_packets`, `exiftool -v1 -ee` and bench/chunk_walk.py (the
lines of `rifftree -s` from Python's chunk module), killed after
PEER_TIMEOUT seconds.
The table shows the median wall time, the ratios to the I/O limit and to
`rifftree -s`, the peak
resident memory (from /usr/bin/time, the "Maximum resident set size" of
time -v) and the exit status. Last, it counts the write system calls of `rifftree -s`
with strace on the inputs that ask for it."""
import dataclasses
import glob
import hashlib
import os
import re
import shutil
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TIMEOUT = 20
PEER_TIMEOUT = 120
HERE = os.path.dirname(os.path.abspath(__file__))


@dataclasses.dataclass
class Input:
    name: str
    pattern: str  # the file, or a glob of files, under DATA_DIR
    hand: bool = True  # whether hand_walk walks it the way rifftree -s does
    count_writes: bool = False
    peers: bool = False


INPUTS = [
    Input("chunks", "chunks.avi"),
    Input("sparse", "sparse.avi"),
    Input("nested", "nested.riff"),
    Input("wav", "wav/*.wav"),
    Input("avi500k", "avi500k.avi", count_writes=True, peers=True),
    Input("chunks10m", "chunks10m.riff", count_writes=True),
    Input("zeros64m", "zeros64m.bin"),
    # hand_walk follows a child list past the end of its parent, which
    # rifftree -s does not, and it does not read RF64's ds64.
    Input("overlap2k", "overlap2k.riff", hand=False),
    Input("overlap1m", "overlap1m.riff", hand=False),
    Input("rf64_5g", "rf64_5g.wav", hand=False),
    Input("odml1500m", "odml1500m.avi"),
    # The same chunks in each form of the family; hand_walk reads RIFF only.
    Input("riff2m", "riff2m.wav"),
    Input("rifx2m", "rifx2m.wav", hand=False),
    Input("aiff2m", "aiff2m.aiff", hand=False),
    Input("w64_2m", "w64_2m.w64", hand=False),
]

# The rifftree rows: the options of each, shown when the binary lists them all.
VARIANTS = [["-s"], [], ["-v"], ["-v", "-s"], ["-j", "-s"], ["-j"], ["-c", "-j", "-s"], ["-c"], ["-c", "-s"], ["--map", "-s"],
            ["--map", "-c", "-s"]]


def warn(message):
    sys.stdout.flush()
    print(f"warning: {message}", file=sys.stderr, flush=True)


def peer_commands(files):
    """The peers' rows: label, argv."""
    return [("ffprobe packets", ["/usr/bin/ffprobe", "-v", "quiet", "-show_packets", *files]),
            ("exiftool -v1 -ee", ["/usr/bin/exiftool", "-v1", "-ee", *files]),
            ("python chunk", [sys.executable, os.path.join(HERE, "chunk_walk.py"), *files])]


def timed_run(argv, timeout=TIMEOUT):
    """Runs argv once: (seconds, exit status), or (None, None) when it was killed at timeout."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
    pidfd = os.pidfd_open(pid)
    finished, _, _ = select.select([pidfd], [], [], timeout)
    if not finished:
        os.kill(pid, signal.SIGKILL)
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    os.close(pidfd)
    os.close(devnull)
    if not finished:
        return None, None
    return elapsed, os.waitstatus_to_exitcode(status)


def peak_kib(argv):
    # Through /usr/bin/time: a child spawned from this Python process would
    # count Python's own pages in its maximum.
    with tempfile.NamedTemporaryFile("r") as rss, open(os.devnull, "w") as devnull:
        try:
            subprocess.call(["/usr/bin/time", "-f", "%M", "-o", rss.name, *argv], stdout=devnull,
                            timeout=2 * TIMEOUT)
        except subprocess.TimeoutExpired:
            return None
        return int(rss.read().split()[-1])


_digests = {}


def digest(argv):
    """Hashes the output of argv as it arrives, without keeping it: (sha256,
    bytes), or None when argv was killed at TIMEOUT. Remembered per argv."""
    key = tuple(argv)
    if key not in _digests:
        proc = subprocess.Popen(argv, stdout=subprocess.PIPE)
        expired = threading.Event()

        def expire():
            expired.set()
            proc.kill()

        timer = threading.Timer(TIMEOUT, expire)
        timer.start()
        sha, size = hashlib.sha256(), 0
        while block := proc.stdout.read(1 << 20):
            sha.update(block)
            size += len(block)
        proc.wait()
        timer.cancel()
        _digests[key] = None if expired.is_set() else (sha.hexdigest(), size)
    return _digests[key]


def usage_options(rifftree):
    """The options of the usage screen, from lines such as " -s Standard dump"
    or " --map ..."."""
    shown = subprocess.run([rifftree], capture_output=True, text=True, timeout=TIMEOUT)
    return set(re.findall(r"^ (--[a-z][\w-]*|-\w)", shown.stderr + shown.stdout, re.M))


def write_calls(argv):
    """How many write system calls argv makes (with its children), counted by strace -c."""
    with tempfile.NamedTemporaryFile("r") as report, open(os.devnull, "w") as devnull:
        subprocess.call(["strace", "-c", "-e", "trace=write", "-f", "-o", report.name, *argv], stdout=devnull)
        for line in report:
            fields = line.split()
            if fields and fields[-1] == "write":
                return int(fields[3])
    return 0


def hand_agrees(rifftree, hand, files, name):
    """Whether hand_walk fast prints what rifftree -s prints; None when either timed out."""
    ours = digest([rifftree, "-s", *files])
    theirs = digest([hand, "fast", *files])
    if ours is None or theirs is None:
        warn(f"{name}: the output check timed out, so hand_walk is left out")
        return None
    if ours[0] != theirs[0]:
        warn(f"{name}: hand_walk prints {theirs[1]} bytes and rifftree -s {ours[1]} bytes, not the same: left out")
        return False
    return True


PREAD = re.compile(r'^\d+ +pread64\((\d+), [^)]*, (\d+), (\d+)\) += ')
OPENAT = re.compile(r'^\d+ +openat\(AT_FDCWD, "((?:[^"\\]|\\.)*)", [^)]*\) = (\d+)')
CLOSE = re.compile(r'^\d+ +close\((\d+)\) += 0')


def io_plan(rifftree, files, scratch, name):
    """The I/O of `rifftree -s` on files, as a plan for io_limit and the
    output it printed: (plan path, output path)."""
    plan_path = os.path.join(scratch, f"{name}.plan")
    out_path = os.path.join(scratch, f"{name}.out")
    trace = os.path.join(scratch, f"{name}.trace")
    with open(out_path, "wb") as out:
        subprocess.call(["strace", "-f", "-qq", "-s", "0", "-e", "trace=openat,pread64,close", "-o", trace,
                         rifftree, "-s", *files], stdout=out)
    inputs = {os.path.abspath(f) for f in files}
    open_fds = set()
    with open(trace) as t, open(plan_path, "w") as plan:
        for line in t:
            if m := OPENAT.match(line):
                path = m.group(1)
                if os.path.abspath(path) in inputs:
                    open_fds.add(m.group(2))
                    plan.write(f"O {os.path.abspath(path)}\n")
            elif (m := PREAD.match(line)) and m.group(1) in open_fds:
                plan.write(f"R {m.group(2)} {m.group(3)}\n")
            elif (m := CLOSE.match(line)) and m.group(1) in open_fds:
                open_fds.discard(m.group(1))
                plan.write("C\n")
    os.unlink(trace)
    return plan_path, out_path


def measure(item, files, rifftree, hand, io_limit, scratch, runs, options):
    commands = [(" ".join(["rifftree", *opts]), [rifftree, *opts, *files])
                for opts in VARIANTS if all(opt in options for opt in opts)]
    plan, output = io_plan(rifftree, files, scratch, item.name)
    commands += [("io limit", [io_limit, plan, output]), ("cat output", ["/bin/cat", output])]
    if item.hand and hand_agrees(rifftree, hand, files, item.name):
        commands += [("hand walk", [hand, "fast", *files])]
    peers = [label for label, _ in peer_commands(files)] if item.peers else []
    if item.peers:
        commands += [(label, argv) for label, argv in peer_commands(files) if os.access(argv[0], os.X_OK)]
    times = {label: [] for label, _ in commands}
    status = {}
    for _ in range(runs):
        for label, argv in commands:
            if status.get(label) == "timeout":
                continue
            seconds, code = timed_run(argv, PEER_TIMEOUT if label in peers else TIMEOUT)
            if seconds is None:
                status[label] = "timeout"
            else:
                times[label].append(seconds)
                status.setdefault(label, code)
    medians = {label: statistics.median(t) for label, t in times.items() if status[label] != "timeout"}

    def ratio(seconds, base):
        if seconds is None or base not in medians or medians[base] == 0:
            return "-"
        return f"{seconds / medians[base]:.2f}"

    for label, argv in commands:
        seconds = medians.get(label)
        peak = peak_kib(argv) if seconds is not None and label.startswith("rifftree") else None
        print(f"{item.name:<10} {label:<21} "
              f"{'timeout' if seconds is None else f'{seconds:.4f}':>9} "
              f"{ratio(seconds, 'io limit'):>8} {ratio(seconds, 'rifftree -s'):>8} "
              f"{'-' if peak is None else peak:>9} {status[label]:>7}", flush=True)


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    rifftree, hand, io_limit, data = sys.argv[1:5]
    runs = int(sys.argv[5]) if len(sys.argv) > 5 else 5
    if runs < 1:
        sys.exit("RUNS must be at least 1")
    by_name = {item.name: item for item in INPUTS}
    names = sys.argv[6:] or list(by_name)
    unknown = [name for name in names if name not in by_name]
    if unknown:
        sys.exit(f"no input named {', '.join(unknown)}; the inputs are {' '.join(by_name)}")
    chosen = []
    for name in names:
        files = sorted(glob.glob(os.path.join(data, by_name[name].pattern)))
        if not files:
            sys.exit(f"{name}: no {by_name[name].pattern} in {data}; make it with make_inputs")
        chosen.append((by_name[name], files))

    options = usage_options(rifftree)
    print(f"median of {runs} paired runs, stdout to /dev/null, killed after {TIMEOUT} s")
    print(f"{'input':<10} {'command':<21} {'seconds':>9} {'/limit':>8} {'/-s':>8} {'peak KiB':>9} {'status':>7}")
    scratch = tempfile.mkdtemp(prefix="rifftree-bench-")
    for item, files in chosen:
        measure(item, files, rifftree, hand, io_limit, scratch, runs, options)
    shutil.rmtree(scratch)

    for item, files in chosen:
        if item.count_writes:
            argv = [rifftree, "-s", *files]
            output = digest(argv)
            size = "an unknown number of" if output is None else output[1]
            print(f"{item.name}: rifftree -s writes: {write_calls(argv)} for {size} bytes of output")


if __name__ == "__main__":
    main()
