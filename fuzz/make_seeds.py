#!/usr/bin/env python3
"""Writes the seeds of the fuzz targets (fuzz/seeds/<target>) from the documented cases of the line check and the
repair (below) and from the string literals of the test suites' case tables (tests/*.cpp and the
shared line cases, testing/line_cases.h), each alone
and between runs of good lines, where the fast scan takes over. Run it again after changing the tables;
the files it writes are committed, and every build replays them as ctest tests. Usage: fuzz/make_seeds.py"""
import glob
import hashlib
import os
import re
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"(sv|s)?')
ESCAPES = {"n": 10, "r": 13, "t": 9, "v": 11, "f": 12, "a": 7, "b": 8, "0": 0, "\\": 92, '"': 34, "'": 39, "?": 63}


def decode(body):
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("latin-1")
            i += 1
            continue
        e = body[i + 1]
        if e == "x":
            j = i + 2
            while j < len(body) and body[j] in "0123456789abcdefABCDEF":
                j += 1
            out.append(int(body[i + 2:j], 16) & 0xFF)
            i = j
        elif e in "01234567":
            j = i + 1
            while j < len(body) and j < i + 4 and body[j] in "01234567":
                j += 1
            out.append(int(body[i + 1:j], 8) & 0xFF)
            i = j
        else:
            out.append(ESCAPES.get(e, ord(e)))
            i += 2
    return bytes(out)


def test_literals():
    """The string literals of the test sources that look like DNS text (a line end, a zero byte or a
    leading digit), adjacent literals joined as the compiler joins them."""
    found = []
    sources = glob.glob(os.path.join(ROOT, "tests", "*.cpp")) + [os.path.join(ROOT, "testing", "line_cases.h")]
    for path in sorted(sources):
        with open(path, encoding="latin-1") as f:
            text = f.read()
        pos = 0
        while True:
            m = LITERAL.search(text, pos)
            if not m:
                break
            value = decode(m.group(1))
            end = m.end()
            while m.group(2) is None:
                n = re.compile(r'\s*').match(text, end)
                m2 = LITERAL.match(text, n.end())
                if not m2:
                    break
                value += decode(m2.group(1))
                end = m2.end()
                m = m2
            pos = end
            if any(b in value for b in (b"\n", b"\r", b"\0")) or value[:1].isdigit():
                found.append(value)
    return found

FILLER = b"123 10.20.30.40 www.host.net\n"

# Single lines, each followed by whatever rest of data the case needs.
LINES = [
    b"\r\n", b"\n", b"\rX", b"   \n", b"#1 1.2.3.4 a\n", b"a1 1.2.3.4 a\n", b"12\n", b"1x 1.2.3.4 a\n",
    b"1 1..2.3 a\n", b"1 1.2.3 a\n", b"1 1.2.3.4.5 a\n", b"1 1.2.3.4\r\n", b"1 1.2.3.4 \r\n",
    b"1 1.2.3.4 a b\n", b"1 1.2.3.4 a!\n", b"1 1.2.3.4 *\r\n", b"1 1.2.3.4 *\t\n", b"1 1.2.3.4 *abc\n",
    b"1 1.2.3.4 **\n", b"1 1.2.3.4 a#b@c_d~e/f*g-h.i\n", b"1 1.2.3.4 ~\n", b"1 1.2.3.4 -.-\n",
    b"1 1.2.3.4 .\n", b"000123 300.0004.1.2 x\n", b"1\t1.2.3.4 \t a \t\r\n", b"1 1.2.3.4 abc",
    b"1 1.2.3.4 *", b"1 1.2.3.4 a\r\r", b"1 1.2.3.4 a\xe9b\n", b"1 1.2.3.4 \xe9\n", b"1\x0b1.2.3.4 a\n",
    b"1 1.2.3.4\x0ca\n", b"1 1.2.3.4 a\x00\n", b"1 1.2.3.4 ", b"1 1.2.3.4", b"1 1.2.3.", b"1 1", b"1 ", b"1",
    b"", b"\r", b"\x00", b"1 1.2.3.4 a\r", b"1 1.2.3.4 a \r\n", b"1 1.2.3.4 a\tb\n", b"1 1.2.3.4 /\n",
    b"1 1.2.3.4 a\n1 1.2.3.4 b\n", b"1 1.2.3.4 *\r\n\r\n",
    b"1 1.2.3.4 " + b"a" * 300 + b"\n", b"9" * 200 + b" 1.2.3.4 a\n",
    b"1 " + b"1" * 50 + b"." + b"2" * 50 + b".3.4 a\n",
]

# Whole files.
FILES = [
    b"1 1.2.3.4 host\r\n2 5.6.7.8 bad name\r\n3 9.9.9.9 *\r\n",
    b"1 1.2.3.4 a\n2 1.1.1.1 b\n",
    b"1 1.2.3.4\r\n2 1.1.1.1 b\r\n",
    b"x\n\n\n1 1.2.3.4 a\n",
    b"x\r\n\r\n1 1.2.3.4 a\r\n",
    b"x\ry\n",
    b"1 1.2.3.4 host\r2 1.1.1.1 b\r",
    b"1 1.2.3.4 abc",
    b"x" * 150 + b"\n", b"x" * 99 + b"\n", b"x" * 100 + b"\n", b"x" * 101 + b"\n", b"x" * 98 + b"\r\n",
    b"1 1.2.3.4 a\n\x002 1.1.1.1 b\n",
    b"1 1.2.3.4 ab\x00cd\n2 1.1.1.1 b\n",
    b"\x00", b"\x00\x00\n",
    b"%s%d bad\r\n",
    b"1 1.2.3.4 \r\n2 1.1.1.1 b\r\n",
    b"1 1.2.3.4 ",
    b"1 1.2.3.4 \r",
    b"1 1.2.3.4 a\r",
    b"1 1.2.3.4 *\r",
    b"1 1.2.3.4 \x00rest",
    b"1 1.2.3.4 a\x00rest",
    b"1 1.2.3.4 \n" * 40,
    b"1 1.2.3.4 \r" * 40,
    b"1 1.2.3.4 \r\n" * 20 + b"2 1.1.1.1 b\r\n" * 5,
    b"1 1.2.3.4 a\n" * 100,
    b"1 1.2.3.4 " + b"a" * 100 + b"\n1 1.2.3.4 b\n",
    b"1 1.2.3.4 a\n" * 10 + b"bad\n\n\n" + b"1 1.2.3.4 \n" * 10 + b"1 1.2.3.4 a b",
    b"\n\n\r\n\r\n",
    b"1 1.2.3.4 a\r\r\n",
    b"1 1.2.3.4 a#b@c_d~e/f*g-h.i\r\n1 1.2.3.4 ~\r\n1 1.2.3.4 -.-\r\n",
    # A page of bytes whose last line has no line end: the pass must read the end as zero.
    (b"1 1.2.3.4 a\n" * 341 + b"1 1.2.3.")[:4096].ljust(4096, b"a"),
    b"1 1.2.3.4 " + b"b" * 4086,
    # Byte-order marks: UTF-8 stays and the first line follows it; UTF-16 is no text.
    b"\xef\xbb\xbf1 1.2.3.4 a\r\n2 1.1.1.1 b c\r\n",
    b"\xef\xbb\xbf\r\n1 1.2.3.4 a\r\n",
    b"\xef\xbb\xbf# zone\n1 1.2.3.4 a\n",
    b"\xef\xbb\xbf", b"\xef\xbb", b"\xef\xbb\xbf\x00", b"\xef\xbb\xbf\xef\xbb\xbf1 1.2.3.4 a\n",
    b"\xef\xbb\xbf1 1.2.3.4 \r",
    "\ufeff1 1.2.3.4 host\r\n".encode("utf-16-le"), "\ufeff\u0416\u2028".encode("utf-16-be"), b"\xff\xfe", b"\xfe\xff1",
    # Zero bytes: padding at the end is cut; anything after a zero byte makes the file no text.
    b"1 1.2.3.4 a\n" + b"\x00" * 300, b"1 1.2.3.4 a\n" + b"\x00" * 300 + b"\n", b"MZ\x90\x00\x03\x00",
]


def write(directory, cases):
    if os.path.isdir(directory):
        shutil.rmtree(directory)
    os.makedirs(directory)
    for data in cases:
        name = hashlib.sha1(data).hexdigest()[:16]
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


def unique(cases):
    seen = set()
    return [c for c in cases if not (c in seen or seen.add(c))]


def main():
    seeds = os.path.join(HERE, "seeds")
    literals = test_literals()
    lines = unique(LINES + literals)
    files = unique(FILES + LINES + literals)
    # Between good lines, so that the fast scan meets the case after a run it has passed over.
    embedded = unique([FILLER * 5 + case + FILLER * 5 for case in lines if len(case) <= 512])
    write(os.path.join(seeds, "line_check"), unique(lines + [f for f in FILES if len(f) <= 512]))
    write(os.path.join(seeds, "repair_pass"), unique(files + embedded))
    # The fast scan's input: start 0 and stop at the end (two bytes each), then the data.
    write(os.path.join(seeds, "fast_scan"), unique([b"\x00\x00\xff\xff" + case for case in embedded + files]))
    # The crash record's input: a kill step (two bytes), the recovery's (one), the flags (the strict set,
    # and how often the body repeats), then the body. Steps spread over the early writes, the commits
    # and the end; bodies repeated so that a text passes a segment of the journal.
    crash = []
    for i, case in enumerate(files):
        step = (i * 37) % 600 + 1
        crash.append(bytes([step & 0xFF, step >> 8, i % 5, ((i % 2) | ((i * 11 % 128) << 1)) & 0xFF]) + case)
    write(os.path.join(seeds, "crash_record"), unique(crash))


if __name__ == "__main__":
    main()
