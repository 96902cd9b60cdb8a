#!/usr/bin/env python3
"""peak_private: runs a command and prints the peak of its private memory in KiB.

Private memory is what the process holds alone (Private_Clean + Private_Dirty of /proc/PID/smaps)
minus the pages of the mapped files named with --exclude: the DNS file a tool maps is the file
itself, not memory of its own. The process is sampled every millisecond until it ends.
With --pid, a running process is sampled instead: until it ends, or for --seconds.
usage: peak_private.py [--exclude PATH]... -- COMMAND...
       peak_private.py [--exclude PATH]... --pid PID [--seconds SECONDS]
"""
import os
import subprocess
import sys
import tempfile
import time


def private_kib(pid, excluded):
    total = 0
    counting = True
    try:
        with open(f"/proc/{pid}/smaps") as smaps:
            for line in smaps:
                first = line.split(None, 1)[0]
                if not first.endswith(":"):  # a mapping's header: address range, ..., path
                    fields = line.split()
                    counting = not (len(fields) >= 6 and fields[5] in excluded)
                elif counting and first in ("Private_Clean:", "Private_Dirty:"):
                    total += int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return None
    return total


def sample_until(pid, excluded, running):
    peak = 0
    while running():
        sample = private_kib(pid, excluded)
        if sample is not None:
            peak = max(peak, sample)
        time.sleep(0.001)
    return peak


def main():
    args = sys.argv[1:]
    excluded = set()
    pid = None
    seconds = None
    while args and args[0] in ("--exclude", "--pid", "--seconds"):
        if args[0] == "--exclude":
            excluded.add(os.path.realpath(args[1]))
        elif args[0] == "--pid":
            pid = int(args[1])
        else:
            seconds = float(args[1])
        args = args[2:]
    if pid is not None:
        end = time.monotonic() + seconds if seconds is not None else None
        alive = lambda: os.path.exists(f"/proc/{pid}") and (end is None or time.monotonic() < end)
        print(sample_until(pid, excluded, alive))
        return
    if args[:1] == ["--"]:
        args = args[1:]
    if not args:
        sys.exit(__doc__)
    # Output goes to a scratch file: written to /dev/null, grep would stop at the first match.
    sink = tempfile.TemporaryFile()
    process = subprocess.Popen(args, stdout=sink, stderr=subprocess.DEVNULL)
    print(sample_until(process.pid, excluded, lambda: process.poll() is None))


if __name__ == "__main__":
    main()
