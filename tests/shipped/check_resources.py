#!/usr/bin/env python3
"""Reads a shipped Windows program's resources back (windres -O rc) and checks what users and Windows
see of them: the icon, the version resource with its licence, and the application manifest.

usage: check_resources.py WINDRES PROGRAM.exe window|console
"""
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V2 = "{urn:schemas-microsoft-com:asm.v2}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"

EVERY_WINDOWS_FROM_VISTA = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
}

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def resource_block(rc, header):
    """The lines between BEGIN and END of the first resource whose header line matches."""
    match = re.search(re.escape(header) + r"[^\n]*\nBEGIN\n(.*?)\nEND\n", rc, re.S)
    return match.group(1) if match else None


def manifest_text(block):
    """The manifest's bytes as windres writes them: C strings, one a line, quotes doubled."""
    text = ""
    for line in block.splitlines():
        line = line.strip()
        if line.startswith('"') and line.endswith('"'):
            text += line[1:-1].replace('""', '"').replace("\\n", "\n").replace("\\t", "\t").replace("\\r", "\r")
    return text


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in ("window", "console"):
        sys.exit(__doc__)
    windres, program, kind = sys.argv[1:]
    rc = subprocess.run([windres, "-i", program, "-O", "rc"], check=True, capture_output=True, text=True).stdout

    # The icon: one group, id 1, with the sizes XP draws (16, 32, 48) and 256 for later Windows.
    group = resource_block(rc, "1 14 /* RT_GROUP_ICON */")
    expect(group is not None, "no icon group 1")
    if group:
        sizes = sorted(int(width, 8) or 256 for width in re.findall(r'"\\(\d{3})\\\d{3}', group))
        expect(sizes == [16, 32, 48, 256], f"icon sizes {sizes}, not 16, 32, 48 and 256")

    # The version resource names the product, the version and the licence.
    for value in ('"ProductName", "Tarnvel"', '"ProductVersion", "1.0.0"',
                  '"LegalCopyright", "Copyright (c) 2026 the Tarnvel authors. MIT License (see LICENSE.txt)."'):
        expect(value in rc, f"version resource lacks {value}")

    block = resource_block(rc, "1 24 /* RT_MANIFEST */")
    expect(block is not None, "no manifest (resource 1 of type 24)")
    if block:
        root = ElementTree.fromstring(manifest_text(block).encode("utf-8"))
        expect(root.tag == ASM_V1 + "assembly", f"manifest root is {root.tag}")
        levels = [element.get("level") for element in root.iter(ASM_V2 + "requestedExecutionLevel")]
        levels += [element.get("level") for element in root.iter(ASM_V3 + "requestedExecutionLevel")]
        expect(levels == ["asInvoker"], f"execution levels {levels}, not asInvoker alone")
        supported = {element.get("Id") for element in root.iter(COMPATIBILITY + "supportedOS")}
        expect(supported == EVERY_WINDOWS_FROM_VISTA, f"supportedOS {sorted(supported)}")
        dependencies = [element.get("name") for element in root.iter(ASM_V1 + "assemblyIdentity")][1:]
        wanted = ["Microsoft.Windows.Common-Controls"] if kind == "window" else []
        expect(dependencies == wanted, f"dependent assemblies {dependencies}, not {wanted}")
        # Not DPI-aware, so that Windows scales the window whole: "false" said outright, and no per-monitor
        # setting beside it.
        aware = [element.text for element in root.iter(SETTINGS_2005 + "dpiAware")]
        expect(aware == ["false"], f"dpiAware {aware}, not false")
        expect(not list(root.iter(SETTINGS_2016 + "dpiAwareness")), "a dpiAwareness setting")

    for failure in failures:
        print(f"FAIL {program}: {failure}")
    if not failures:
        print(f"{program}: icon, version resource and manifest as shipped")
    sys.exit(1 if failures else 0)


main()
