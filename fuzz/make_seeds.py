#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the spec's cases (Parts 1.1 and 1.2, "Edge cases worth
testing") and the test suites' case tables. Run it again after changing the tables; the files it writes
are committed, and every build replays them as ctest tests. Usage: fuzz/make_seeds.py"""
import hashlib
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))

# Single lines, each followed by whatever rest of data the case needs (Part 1.1).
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

# Whole files (Part 1.2).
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
]


def write(directory, cases):
    if os.path.isdir(directory):
        shutil.rmtree(directory)
    os.makedirs(directory)
    for data in cases:
        name = hashlib.sha1(data).hexdigest()[:16]
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


def main():
    corpus = os.path.join(HERE, "corpus")
    write(os.path.join(corpus, "line_check"), LINES + [f for f in FILES if len(f) <= 512])
    write(os.path.join(corpus, "repair_pass"), FILES + LINES)


if __name__ == "__main__":
    main()
