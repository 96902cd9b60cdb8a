#!/usr/bin/env python3
"""Reads the import tables of the shipped Windows programs (objdump -p) and fails on any function that
windows_xp_imports.txt does not allow, or that it forbids; and on a header that asks for a Windows
newer than XP (5.1) as the oldest system or subsystem to run on, which XP's loader refuses.

usage: check_imports.py OBJDUMP TABLE PROGRAM.exe...
"""
import subprocess
import sys


def read_table(path):
    """The allowed and the forbidden (dll, function) pairs; DLL names compare without case."""
    allowed, forbidden = set(), {}
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if words[0] == "forbid" and len(words) >= 3:
                forbidden[(words[1].lower(), words[2])] = " ".join(words[3:]) or "forbidden"
            elif len(words) == 2:
                allowed.add((words[0].lower(), words[1]))
            else:
                sys.exit(f"{path}:{number}: neither 'DLL function' nor 'forbid DLL function reason': {line.strip()}")
    both = allowed & forbidden.keys()
    if both:
        sys.exit(f"{path}: both allowed and forbidden: {sorted(both)}")
    return allowed, forbidden


def imports(objdump, program):
    """(dll, function) for every function the program imports by name, from objdump's import tables."""
    text = subprocess.run([objdump, "-p", program], check=True, capture_output=True, text=True).stdout
    found, dll = [], None
    for line in text.splitlines():
        if line.startswith("\tDLL Name: "):
            dll = line.split(": ", 1)[1].strip()
        elif dll is not None and line.startswith("\t") and "\t" in line[1:]:
            # "\tvma\t hint name": the hint and the name after the second tab
            fields = line.split("\t")[2].split()
            if len(fields) == 2 and fields[1] == "<none>":
                found.append((dll, "ordinal " + fields[0]))  # by number alone: never allowed
            elif len(fields) == 2 and fields[0].isdigit():
                found.append((dll, fields[1]))
        elif not line.strip():
            continue
        elif not line.startswith("\t"):
            dll = None
    return found


def header_versions(objdump, program):
    """The oldest Windows version the header asks for: {"OSystem": (major, minor), "Subsystem": ...}."""
    text = subprocess.run([objdump, "-p", program], check=True, capture_output=True, text=True).stdout
    fields = dict(line.split("\t", 1) for line in text.splitlines() if line.startswith(("Major", "Minor")))
    return {kind: (int(fields["Major" + kind + "Version"]), int(fields["Minor" + kind + "Version"]))
            for kind in ("OSystem", "Subsystem")}


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    objdump, table = sys.argv[1], sys.argv[2]
    allowed, forbidden = read_table(table)
    failures = 0
    for program in sys.argv[3:]:
        found = imports(objdump, program)
        if not found:
            print(f"FAIL {program}: no import read (objdump's format changed?)")
            failures += 1
        for dll, function in found:
            key = (dll.lower(), function)
            if key in forbidden:
                print(f"FAIL {program}: imports {dll} {function}, which is forbidden: {forbidden[key]}")
                failures += 1
            elif key not in allowed:
                print(f"FAIL {program}: imports {dll} {function}, which is not in {table} "
                      "(add it only once Windows XP SP3's system DLLs are known to export it)")
                failures += 1
        for kind, version in header_versions(objdump, program).items():
            if version > (5, 1):
                print(f"FAIL {program}: the header's {kind} version is {version[0]}.{version[1]}, above XP's 5.1")
                failures += 1
        print(f"{program}: {len(found)} imports read")
    sys.exit(1 if failures else 0)


main()
