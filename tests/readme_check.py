#!/usr/bin/env python3
"""Runs the examples of the README and compares what they print with what
the README shows.

usage: readme_check.py README RIFFTREE [DUCKDB_MJS]

The README makes its own inputs: every command in backquotes in the prose
that starts with an encoder or a shell tool (sox, ffmpeg, head...) and
names the file it writes is run first, in README order, in a scratch
folder.  Then every fenced block whose first line starts with "$ " is run
there, in README order, as one shell session: each "$ " line is a command,
the lines up to the next one are what it prints (standard output and
standard error together, as on a terminal).  RIFFTREE is put on the PATH
as "rifftree", and DUCKDB_MJS (the stand-in for the DuckDB shell on its
Node client) as "duckdb".  A block whose first command reads a file that
the README does not make is left out, and said so.  Exits 0 when every block printed what the
README shows, else 1 with the differences."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

MAKERS = ("sox", "ffmpeg", "sndfile-convert", "cwebp", "img2webp", "head", "printf")
INPUT = re.compile(r"[\w./$'\\-]*\.(?:wav|avi|webp|sf2|rf64|riff|jsonl|w64|aiff|aifc)\b")


def prose_commands(text):
    """The commands in backquotes outside the fenced blocks that make a file."""
    prose = re.sub(r"^[ \t]*```.*?^[ \t]*```", "", text, flags=re.S | re.M)
    for m in re.finditer(r"`([^`]+)`", prose):
        cmd = " ".join(m.group(1).split())
        if cmd.split(" ", 1)[0] in MAKERS and any(INPUT.fullmatch(word) for word in cmd.split()):
            yield cmd


def blocks(text):
    """(line number, [(command, shown output)]) of each block of commands."""
    for m in re.finditer(r"^([ \t]*)```[^\n]*\n(.*?)^[ \t]*```", text, flags=re.S | re.M):
        # A block inside a list item is indented as the item is.
        indent = m.group(1)
        body = "".join(line[len(indent):] if line.startswith(indent) else line
                       for line in m.group(2).splitlines(keepends=True))
        if not body.startswith("$ "):
            continue
        lineno = text.count("\n", 0, m.start()) + 1
        steps = []
        for line in body.splitlines(keepends=True):
            if line.startswith("$ "):
                steps.append([line[2:].rstrip("\n"), ""])
            else:
                steps[-1][1] += line
        yield lineno, steps


def inputs_made(steps, folder):
    """Whether the files that the block's first command reads are there;
    the later commands may read what it makes, or name a missing file on
    purpose."""
    cmd = re.sub(r">\s*\S+", "", steps[0][0])  # what it writes
    for name in INPUT.findall(cmd):
        # As the shell spells it: cut$'\xff'.wav is a name too.
        if name.startswith(("'", '"')):
            name = name[1:]
        if subprocess.run(["bash", "-c", f"[ -e {name} ]"], cwd=folder).returncode != 0:
            return False
    return True


def run_block(steps, folder, env):
    """What each command printed, run as one shell session."""
    marker = "@@readme-check@@"
    script = ["exec 2>&1", "status=0"]
    for i, (cmd, _) in enumerate(steps):
        script.append(f"(exit $status); {cmd}\nstatus=$?; printf '%s\\n' '{marker}{i}'")
    out = subprocess.run(["bash", "-c", "\n".join(script)], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE).stdout.decode("utf-8", "surrogateescape")
    got = []
    for i in range(len(steps)):
        head, sep, out = out.partition(f"{marker}{i}\n")
        got.append(head if sep else head + "<the session ended here>\n")
    return got


def main():
    readme, rifftree = sys.argv[1], os.path.abspath(sys.argv[2])
    duckdb = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    folder = tempfile.mkdtemp(prefix="rifftree-readme-")
    try:
        bin_dir = os.path.join(folder, ".bin")
        os.mkdir(bin_dir)
        os.symlink(rifftree, os.path.join(bin_dir, "rifftree"))
        if duckdb:
            with open(os.path.join(bin_dir, "duckdb"), "w") as f:
                f.write(f'#!/bin/sh\nexec node "{duckdb}" "$@"\n')
            os.chmod(os.path.join(bin_dir, "duckdb"), 0o755)
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""), LC_ALL="C")
        failed = 0
        for cmd in prose_commands(text):
            r = subprocess.run(["bash", "-c", cmd], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            if r.returncode != 0:
                print(f"the README's command failed: {cmd}\n{r.stderr.decode(errors='replace')}", file=sys.stderr)
                failed = 1
        ran = 0
        for lineno, steps in blocks(text):
            if not inputs_made(steps, folder):
                print(f"README line {lineno}: not run, its input is not made by the README: {steps[0][0]}")
                continue
            ran += 1
            for (cmd, shown), got in zip(steps, run_block(steps, folder, env)):
                if got != shown:
                    failed = 1
                    print(f"README line {lineno}: $ {cmd}\n--- shown\n{shown}--- printed\n{got}---", file=sys.stderr)
        print(f"{ran} blocks of the README run, {'with differences' if failed else 'all as shown'}")
        return failed
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
