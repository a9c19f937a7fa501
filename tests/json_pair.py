#!/usr/bin/env python3
"""Pairs the JSON Lines output of rifftree with its text output.

usage: json_pair.py TEXT_OUT JSON_OUT [FILE...]
       json_pair.py --batch LIST

A LIST holds one pairing a line: TEXT_OUT, JSON_OUT and the files, tab
separated, each file name in hexadecimal (names may hold any byte).

TEXT_OUT and JSON_OUT hold the standard output of the same command line
without and with -j; FILE... are its file arguments, as given.  Every JSON
line must be valid UTF-8 and one complete JSON object with exactly the
members its record kind has; rebuilt as text, the records (chunks, fields,
problems, messages) must give the text output byte for byte (or, as
the plain text dump stops at the first failing file and the JSON run goes
on, its part up to that failure); the end records must follow each opened
file with its chunk count, and with the check every file.  Exits 0 when
all of this holds, else 1 with the first difference on standard error."""
import json
import re
import os
import sys

SEVERITIES = {"error", "warning", "note"}
VERDICTS = {"sound", "warnings", "errors", "not-checked"}


class Mismatch(Exception):
    pass


def fail(what, lineno=None):
    raise Mismatch(what if lineno is None else f"JSON line {lineno}: {what}")


def no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError(f"duplicate member in {keys}")
    return dict(pairs)


def refuse_constant(name):
    raise ValueError(f"{name} is not JSON")


def byte_string(value, what, lineno, length=None):
    """The bytes a \\u00XX-per-byte string stands for."""
    if not isinstance(value, str):
        fail(f"{what} is not a string: {value!r}", lineno)
    if any(ord(c) > 0xFF for c in value):
        fail(f"{what} holds a character above U+00FF: {value!r}", lineno)
    if length is not None and len(value) != length:
        fail(f"{what} is not {length} characters: {value!r}", lineno)
    return value.encode("latin-1")


def integer(value, what, lineno, minimum=0):
    if not isinstance(value, int) or isinstance(value, bool) or value < minimum:
        fail(f"{what} is not an integer >= {minimum}: {value!r}", lineno)
    return value


def close(value, number):
    """Whether the text's number is value as the text rounds it."""
    if number.endswith(" s"):  # seconds
        number = number[:-2]
    try:
        shown = float(number)
    except ValueError:
        return False
    digits = number.split("e")[0].lstrip("-")
    # Half a unit of the last digit shown, or of the sixth significant one.
    step = 10.0 ** -len(digits.split(".")[1]) / 2 if "." in digits else 0.5
    return abs(shown - value) <= max(step, abs(value) * 5e-6)


def check_members(rec, required, optional, lineno):
    keys = set(rec)
    missing = required - keys
    extra = keys - required - optional
    if missing or extra:
        fail(f"{rec['record']} record: missing {sorted(missing)}, unknown {sorted(extra)}", lineno)


def no_surrogates(value, lineno):
    if isinstance(value, str):
        if any(0xD800 <= ord(c) <= 0xDFFF for c in value):
            fail(f"lone surrogate in {value!r}", lineno)
    elif isinstance(value, dict):
        for v in value.values():
            no_surrogates(v, lineno)


def parse(data):
    if data and not data.endswith(b"\n"):
        fail("the JSON output does not end with a newline")
    records = []
    for lineno, line in enumerate(data.split(b"\n")[:-1] if data else [], 1):
        try:
            text = line.decode("utf-8")
        except UnicodeDecodeError as e:
            fail(f"not UTF-8: {e}", lineno)
        try:
            rec = json.loads(text, object_pairs_hook=no_duplicates, parse_constant=refuse_constant)
        except ValueError as e:
            fail(f"not JSON: {e}: {line!r}", lineno)
        if not isinstance(rec, dict):
            fail(f"not an object: {line!r}", lineno)
        if text != text.strip() or "\n" in text:
            fail("white space around the object", lineno)
        no_surrogates(rec, lineno)
        records.append((lineno, rec))
    return records


def file_name_bytes(rec, lineno):
    """The file name's bytes, and a check that "file" matches them."""
    name = rec["file"]
    if not isinstance(name, str):
        fail("file is not a string", lineno)
    if "file_bytes" in rec:
        raw = byte_string(rec["file_bytes"], "file_bytes", lineno)
        try:
            raw.decode("utf-8")
            fail("file_bytes for a name that is valid UTF-8", lineno)
        except UnicodeDecodeError:
            pass
        if raw.decode("utf-8", "replace") != name:
            fail(f"file {name!r} is not file_bytes {raw!r} with U+FFFD", lineno)
        return raw
    return name.encode("utf-8")


RIFF_GROUPS = {b"RIFF", b"LIST", b"RF64", b"BW64"}
W64_GROUPS = {b"riff", b"list"}
# The names of the Wave64 GUIDs a chunk line shows by name.
W64_NAMES = {b"riff", b"list", b"wave", b"fmt ", b"fact", b"data", b"levl", b"junk", b"bext", b"marker",
             b"summarylist"}


def container_groups(rec):
    """The ids of lists in the file whose first chunk record is rec."""
    if "guid" in rec:
        return W64_GROUPS
    first = rec["id"].encode("latin-1", "replace")
    if first == b"RIFX":
        return {b"RIFX", b"LIST"}
    if first in (b"FORM", b"CAT "):
        return {b"FORM", b"LIST", b"CAT ", b"PROP"}
    # An IFF file may start with LIST too: its type is then followed by
    # groups; the line says which it is by its list type alone, so a LIST
    # first takes the groups of both.
    if first == b"LIST":
        return RIFF_GROUPS | {b"FORM", b"CAT ", b"PROP"}
    return RIFF_GROUPS


def rebuild(records, files):
    """The text lines the records stand for, with the file and end checks."""
    lines = []
    depth_of = {}  # chunk offset -> depth of its line
    id_of = {}     # chunk offset -> its id
    open_at = []   # offsets of the chunks that hold the next one, by depth
    last_index = {}  # chunk offset -> index of its last field in a table
    at = 0         # index into files of the file being dumped
    chunks = 0     # chunk records of that file so far
    unopened = False  # the file at `at` could not be opened; its end record may follow
    first_stop = None  # lines up to the end of the first failing file
    groups = RIFF_GROUPS  # the list ids of the file's container
    common = {"record", "file"}
    for lineno, rec in records:
        kind = rec.get("record")
        if "record" not in rec or "file" not in rec:
            fail("no record or file member", lineno)
        name = file_name_bytes(rec, lineno)
        if unopened and not (kind == "end" and at < len(files) and name == files[at]):
            at += 1
            unopened = False
        if at >= len(files) or name != files[at]:
            fail(f"file {name!r}, expected {files[at] if at < len(files) else 'none'!r}", lineno)
        opt = {"file_bytes"}
        if kind == "chunk":
            check_members(rec, common | {"offset", "depth", "id", "size"},
                          opt | {"size64", "list_type", "cut", "parent", "guid"}, lineno)
            offset = integer(rec["offset"], "offset", lineno)
            depth = integer(rec["depth"], "depth", lineno)
            # The parent is the chunk whose line opened the level above.
            del open_at[depth:]
            if depth == 0 and "parent" in rec:
                fail("parent on a chunk at the top level", lineno)
            if depth > 0 and (len(open_at) != depth or rec.get("parent") != open_at[depth - 1]):
                fail(f"parent {rec.get('parent')!r}, the chunk above is {open_at[depth - 1:depth]}", lineno)
            open_at.append(offset)
            size = integer(rec["size"], "size", lineno)
            # The file's first chunk says its container, and so its groups.
            if chunks == 0:
                groups = container_groups(rec)
            w64 = "guid" in rec
            if w64 != (groups == W64_GROUPS):
                fail("guid on a chunk outside a Wave64 file, or none inside one", lineno)
            if size > (0xFFFFFFFFFFFFFFFF if w64 else 0xFFFFFFFF):
                fail("size above its width", lineno)
            if "size64" in rec and (w64 or integer(rec["size64"], "size64", lineno) == size):
                fail("size64 equal to size, or in a Wave64 file", lineno)
            if w64:
                ident = byte_string(rec["id"], "id", lineno)
                if ident not in W64_NAMES and ident != byte_string(rec["guid"], "guid", lineno, 36):
                    fail(f"id {rec['id']!r} is neither a known name nor the GUID", lineno)
                line = b"%08X " % offset + b" " * (4 * depth) + ident + b" (%016X)" % size
            else:
                line = b"%08X " % offset + b" " * (4 * depth) + byte_string(rec["id"], "id", lineno, 4) + b" (%08X)" % size
            is_list = byte_string(rec["id"], "id", lineno) in groups
            if "list_type" in rec:
                if not is_list or "cut" in rec:
                    fail("list_type on a chunk that is no list, or with cut", lineno)
                line += b" '" + byte_string(rec["list_type"], "list_type", lineno, None if w64 else 4) + b"'"
            elif is_list and rec.get("cut") is not True:
                fail("a list with neither list_type nor cut", lineno)
            elif not is_list and "cut" in rec:
                fail("cut on a chunk that is no list", lineno)
            depth_of[offset] = depth
            id_of[offset] = rec["id"]
            chunks += 1
            lines.append(line)
        elif kind == "field":
            check_members(rec, common | {"chunk", "id", "name", "value", "text"}, opt | {"index"}, lineno)
            chunk = integer(rec["chunk"], "chunk", lineno)
            if chunk not in depth_of:
                fail(f"field of chunk {chunk}, which has no line", lineno)
            if rec["id"] != id_of[chunk]:
                fail(f"id {rec['id']!r} of a field of chunk {chunk}, whose id is {id_of[chunk]!r}", lineno)
            if "index" in rec:
                index = integer(rec["index"], "index", lineno)
                if index not in (0, last_index.get(chunk, -1), last_index.get(chunk, -1) + 1):
                    fail(f"index {index} after {last_index.get(chunk, -1)}", lineno)
                last_index[chunk] = index
            value = rec["value"]
            text = byte_string(rec["text"], "text", lineno)
            if isinstance(value, bool) or not isinstance(value, (int, float, str, type(None))):
                fail(f"value {value!r} is neither a number nor a string", lineno)
            # A well-known name may follow the number in parentheses.
            number = re.sub(r" \(.*\)$", "", text.decode("latin-1"))
            if value is None and number not in ("nan", "-nan", "inf", "-inf"):
                fail(f"null value for text {text!r}", lineno)
            if isinstance(value, float) and not close(value, number):
                fail(f"value {value} does not match text {text!r}", lineno)
            if isinstance(value, int) and not close(value, number) and number not in (str(value), "%Xh" % value, "%02Xh" % value, "%04Xh" % value,
                                                         "%06Xh" % value, "%08Xh" % value):
                fail(f"value {value} does not match text {text!r}", lineno)
            if isinstance(value, str) and len(text) >= 9 and text[8:9] == b"h" and len(value) == 4:
                # A four-character code: the text starts with it as a
                # little-endian number in hexadecimal.
                code = byte_string(value, "value", lineno)
                # Big-endian forms (RIFX, IFF) show it as a big-endian one.
                if text[:8] not in (b"%08X" % int.from_bytes(code, "little"), b"%08X" % int.from_bytes(code, "big")):
                    fail(f"code {value!r} does not match text {text!r}", lineno)
            lines.append(b" " * (4 * depth_of[chunk] + 13) + byte_string(rec["name"], "name", lineno) + b" : " + text)
        elif kind == "problem":
            check_members(rec, common | {"chunk", "severity", "code", "text"}, opt, lineno)
            chunk = rec["chunk"]
            if chunk is not None:
                integer(chunk, "chunk", lineno)
            if rec["severity"] not in SEVERITIES:
                fail(f"severity {rec['severity']!r}", lineno)
            body = b"! %s [%s] %s" % (rec["severity"].encode(), byte_string(rec["code"], "code", lineno),
                                      byte_string(rec["text"], "text", lineno))
            # Problems of a chunk whose line is shown sit at its fields'
            # indentation; others (of the file, or of a chunk the detailed
            # dump does not show) only after some spaces.
            indent = 4 * depth_of[chunk] + 13 if chunk in depth_of else None
            lines.append((indent, body))
        elif kind == "error":
            check_members(rec, common | {"message"}, opt, lineno)
            message = rec["message"]
            if not isinstance(message, str):
                fail("message is not a string", lineno)
            if message.endswith(" can not open."):
                # The message holds the name: its bytes come from the name.
                if message != rec["file"] + " can not open.":
                    fail(f"message {message!r} does not name the file", lineno)
                lines.append(name + b" can not open.")
                unopened = True
                if first_stop is None:
                    first_stop = len(lines)
            elif message in ("chunk error.", "chunk open error."):
                lines.append(message.encode())
            else:
                fail(f"unknown message {message!r}", lineno)
        elif kind == "end":
            check_members(rec, common | {"status", "chunks"}, opt | {"verdict"}, lineno)
            if rec["status"] not in ("ok", "failed"):
                fail(f"status {rec['status']!r}", lineno)
            if rec.get("verdict", "sound") not in VERDICTS:
                fail(f"verdict {rec['verdict']!r}", lineno)
            if unopened and (rec["status"] != "failed" or rec.get("verdict") != "not-checked"):
                fail("the end record of a file that could not be opened", lineno)
            if integer(rec["chunks"], "chunks", lineno) != chunks:
                fail(f"chunks {rec['chunks']}, but {chunks} chunk records", lineno)
            # A file whose dump stopped with a message ends the plain text run.
            if rec["status"] == "failed" and lines and lines[-1] in (b"chunk error.", b"chunk open error.") \
                    and first_stop is None:
                first_stop = len(lines)
            unopened = False
            at += 1
            chunks = 0
            depth_of, id_of, open_at, last_index = {}, {}, [], {}
        else:
            fail(f"unknown record {kind!r}", lineno)
    if unopened:
        at += 1
    if at != len(files):
        fail(f"{len(files) - at} file(s) without an end record")
    return lines, first_stop


def pair(text_path, json_path, files):
    with open(text_path, "rb") as f:
        text = f.read()
    with open(json_path, "rb") as f:
        data = f.read()
    records = parse(data)
    if not records and not text:
        return
    want, first_stop = rebuild(records, files)
    if text and not text.endswith(b"\n"):
        fail("the text output does not end with a newline")
    got = text.split(b"\n")[:-1] if text else []
    if first_stop is not None and len(got) == first_stop:
        want = want[:first_stop]
    for i, (g, w) in enumerate(zip(got, want), 1):
        if isinstance(w, tuple):
            indent, body = w
            ok = g.endswith(body) and g[: len(g) - len(body)].strip(b" ") == b"" and len(g) > len(body)
            if ok and indent is not None:
                ok = len(g) - len(body) == indent
            w = (b"?" if indent is None else b" " * indent) + body
        else:
            ok = g == w
        if not ok:
            fail(f"text line {i} is {g!r}, the JSON gives {w!r}")
    if len(got) != len(want):
        fail(f"{len(got)} text lines, {len(want)} from the JSON")


def main():
    if sys.argv[1] == "--batch":
        with open(sys.argv[2], "rb") as f:
            jobs = [line.split(b"\t") for line in f.read().split(b"\n") if line]
        jobs = [(os.fsdecode(j[0]), os.fsdecode(j[1]), [bytes.fromhex(x.decode()) for x in j[2:]]) for j in jobs]
    else:
        jobs = [(sys.argv[1], sys.argv[2], [os.fsencode(f) for f in sys.argv[3:]])]
    failed = 0
    for text_path, json_path, files in jobs:
        try:
            pair(text_path, json_path, files)
        except Mismatch as e:
            print(f"{json_path}: {e}", file=sys.stderr)
            failed = 1
    return failed


if __name__ == "__main__":
    sys.exit(main())
