#!/usr/bin/env python3
"""A peer for the bench: the chunk lines of `rifftree -s` (position, indent,
id, size, list type) printed by a walk with Python's chunk module, the
standard library's RIFF reader (deprecated in 3.11, gone in 3.13).

usage: chunk_walk.py FILE..."""
import io
import sys
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import chunk

LISTS = (b"RIFF", b"LIST")


def walk(f, base, end, depth, out):
    """The chunks of f from its position to end; base is the file offset of f's start."""
    while f.tell() + 8 <= end:
        at = base + f.tell()
        try:
            c = chunk.Chunk(f, bigendian=False)
        except EOFError:
            return
        name, size = c.getname(), c.getsize()
        line = f"{at:08X} {'    ' * depth}{name.decode('latin-1')} ({size:08X})"
        if name in LISTS and size >= 4:
            kind = c.read(4)
            out.write(f"{line} '{kind.decode('latin-1')}'\n")
            walk(c, at + 8, size, depth + 1, out)
        else:
            out.write(line + "\n")
        c.skip()


def main():
    out = io.TextIOWrapper(sys.stdout.buffer, encoding="latin-1", newline="\n", write_through=False)
    for name in sys.argv[1:]:
        with open(name, "rb") as f:
            f.seek(0, io.SEEK_END)
            length = f.tell()
            f.seek(0)
            walk(f, 0, length, 0, out)
    out.flush()


if __name__ == "__main__":
    main()
