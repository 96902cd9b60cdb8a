#!/usr/bin/env python3
"""The repair as a user might script it: read the whole file, keep good lines, put '*' for a bad
name, drop the rest, write the file back. usage: repair.py FILE"""
import re
import sys

PREFIX = rb"[0-9]+[ \t]+[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+[ \t]+"
GOOD = re.compile(rb"(?:" + PREFIX + rb"(?:\*|[A-Za-z0-9.#@_~/-][A-Za-z0-9.#@_~/*-]*)[ \t]*)?\r?\n")
SALVAGE = re.compile(rb"(" + PREFIX + rb")")

path = sys.argv[1]
with open(path, "rb") as f:
    lines = f.read().splitlines(keepends=True)
out = []
for line in lines:
    if GOOD.fullmatch(line):
        out.append(line)
        continue
    sys.stdout.write(repr(line[:100]) + " -- bad\n")
    m = SALVAGE.match(line)
    if m:
        out.append(m.group(1) + (b"*\r\n" if line.endswith(b"\r\n") else b"*\n"))
with open(path, "wb") as f:
    f.write(b"".join(out))
