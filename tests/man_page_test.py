#!/usr/bin/env python3
"""The manual pages: each of man/*.1 formats without a warning, and tarnvel-cli.1 says what
tarnvel-cli --help says: the same options, each described first in the words of the help, and the
same exit statuses. Usage: man_page_test.py CLI MANDIR"""
import os
import re
import subprocess
import sys

cli, man_dir = sys.argv[1], sys.argv[2]
problems = []
env = dict(os.environ, MANWIDTH="200", LC_ALL="C.UTF-8")


def render(page):
    """The page as plain text, and the formatter's warnings."""
    run = subprocess.run(["man", "--warnings", "-l", "-Tutf8", page], capture_output=True, env=env)
    text = re.sub(r".\x08", "", run.stdout.decode())  # no overstriking: bold and underline as plain text
    return text, run.stderr.decode().strip(), run.returncode


def words(text):
    """text on one line, a word hyphenated at a line end joined again."""
    return " ".join(re.sub("\u2010\n *", "", text).split())


def same_start(long, short):
    """Whether long begins with short, but for the case of its first letter and a final '.' or ';'."""
    short = words(short).rstrip(".;")
    long = words(long)
    return long[:1].lower() == short[:1].lower() and long[1:].startswith(short[1:])


for name in sorted(os.listdir(man_dir)):
    if name.endswith(".1"):
        text, warnings, status = render(os.path.join(man_dir, name))
        if status != 0 or warnings:
            problems.append(f"{name}: man --warnings: status {status}: {warnings}")

help_text = subprocess.run([cli, "--help"], capture_output=True, check=True).stdout.decode()
page, _, _ = render(os.path.join(man_dir, "tarnvel-cli.1"))

# The help's options: "  -c, --check            text" (a long option alone stands further in).
help_options = {}
for line in help_text.splitlines():
    match = re.match(r"^  ((?:-\w, )?--[\w-]+(?:\[=\w+\]|=\w+)?) {2,}(.*)$", line.replace("      --", "  --", 1))
    if match:
        help_options[match.group(1)] = match.group(2)
if len(help_options) < 5:
    problems.append(f"--help: too few options read: {sorted(help_options)}")

# The page's options: a heading line in OPTIONS, then its paragraph; a heading short enough to fit
# before the paragraph's indent ("--json One JSON ...") shares its line with the paragraph's start.
section = re.search(r"^OPTIONS\n(.*?)^\S", page, re.S | re.M)
page_options = {}
if section is None:
    problems.append("tarnvel-cli.1: no OPTIONS section")
else:
    for match in re.finditer(r"^ {7}(-\S.*?)\n((?: {14}.*\n)+)", section.group(1), re.M):
        page_options[match.group(1).strip()] = match.group(2)
    for match in re.finditer(r"^ {7}(-[^ ,]{1,6}) +(\S.*\n(?: {14}.*\n)*)", section.group(1), re.M):
        if 7 + len(match.group(1)) < 14:
            page_options[match.group(1)] = match.group(2)

for option, description in help_options.items():
    if option not in page_options:
        problems.append(f"tarnvel-cli.1 lacks the option '{option}' of --help")
    elif not same_start(page_options[option], description):
        problems.append(f"'{option}': --help says '{description}', the page '{words(page_options[option])}'")
for option in page_options:
    if option not in help_options:
        problems.append(f"--help lacks the option '{option}' of tarnvel-cli.1")

# The exit statuses: "0 every file ...;" in the help, "0  Every file ...." in EXIT STATUS.
help_exits = dict(re.findall(r"^(\d+(?:\+N)?) (.*)$", help_text.split("Exit status:", 1)[-1].lstrip(), re.M))
section = re.search(r"^EXIT STATUS\n(.*?)^\S", page, re.S | re.M)
page_exits = dict(re.findall(r"^ {7}(\d+(?:\+N)?)\s*\n?\s+(.*(?:\n {14}.*)*)", section.group(1), re.M)) if section else {}
if sorted(help_exits) != sorted(page_exits) or not help_exits:
    problems.append(f"exit statuses: --help {sorted(help_exits)}, the page {sorted(page_exits)}")
for status, description in help_exits.items():
    if status in page_exits and not same_start(page_exits[status], description):
        problems.append(f"exit status {status}: --help says '{description}', the page '{words(page_exits[status])}'")

for problem in problems:
    print("FAILED:", problem)
print(f"man pages: {len(help_options)} options and {len(help_exits)} exit statuses agree" if not problems else "")
sys.exit(1 if problems else 0)
