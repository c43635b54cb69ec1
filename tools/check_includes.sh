#!/usr/bin/env bash
# Fails when an #include points the wrong way between the source folders.
#
# The directions between the folders and the floors of the engine's areas are
# the tables of tools/floors.sh, which the link check (tools/check_links.sh)
# reads too: the areas of Files/ stand on floors and look only down or across
# their own floor. Beside them, a header private to a layer stays inside it,
# the back ends' system headers stay in the Linux/ layers, and headers outside
# the private ones name no back-end type.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/floors.sh

# Includes that point up today, each "from to reason": from is a file, an area
# folder or * (any area); to is a header or an area folder. Every entry is a
# debt to pay off by moving the need down, not a rule: an entry that no longer
# matches an upward include fails the check, so the list only shrinks.
FLOOR_EXCEPTIONS='
'

# Headers private to a layer, and the folder whose files may include them.
PRIVATE='
Linux/GPU/GLDevice.h          Linux/
Linux/GPU/GLFunctions.h       Linux/GPU/
Linux/GPU/GLState.h           Linux/GPU/
Linux/GPU/GPUFormats.h        Linux/GPU/
Linux/Window/WindowHandle.h   Linux/
Linux/Window/X11Desktop.h     Linux/Window/
'

# Known exceptions, each "file include" with the reason beside it. Keep this
# short: an entry is a debt, not a rule.
EXCEPTIONS='
'

# The back ends' system headers (angle includes), allowed under Linux/ only.
BACKEND_SYSTEM_HEADERS='^(SDL|SDL2/|GL/|EGL/|GLES)'
# Back-end type names that public headers must not mention.
BACKEND_TYPES='\b(SDL_[A-Za-z_]+|GL(enum|uint|int|sizei|float|boolean|bitfield|char|void))\b'

# One pass over every file (python3): the rules above, applied to each
# `#include` line, and the back-end type names looked for in public headers.
export FLOOR_EXCEPTIONS PRIVATE EXCEPTIONS BACKEND_SYSTEM_HEADERS BACKEND_TYPES
exec python3 - <<'PY'
import os, re, sys

sys.path.insert(0, "tools")
from floors import ANGLED, INCLUDE_LINE, QUOTED, Floors, Report, area_of, covers, exception_rows, read_lines, \
    sources, table

private_owner = dict(table("PRIVATE"))
exceptions = set()
for line in os.environ["EXCEPTIONS"].splitlines():
    parts = line.split()
    if len(parts) >= 2:
        exceptions.add((parts[0], parts[1]))
backend_headers = re.compile(os.environ["BACKEND_SYSTEM_HEADERS"])
backend_types = re.compile(os.environ["BACKEND_TYPES"])

report = Report("check_includes")
fail = report.fail
floors = Floors(fail)

# The exceptions to the floors: [from, to, reason, matched].
floor_exceptions = []
for entry in exception_rows("FLOOR_EXCEPTIONS", fail):
    if not entry[1].startswith("Files/"):
        fail(f"FLOOR_EXCEPTIONS entry \"{entry[0]} {entry[1]}\" must name a header or an area folder as its target")
    else:
        floor_exceptions.append(entry)

# An include between two areas of Files/ points down or across its floor,
# unless an exception covers it.
def check_floor(path, number, inc):
    up = floors.points_up(path, inc)
    if not up:
        return
    matched = False
    for entry in floor_exceptions:
        if covers(entry[0], path) and covers(entry[1], inc):
            entry[3] = matched = True
    if not matched:
        here, there = area_of(path), area_of(inc)
        fail(f'{path}:{number} includes "{inc}", which points up: {floors.describe(here, there)}; an area includes only '
             f'its own floor and those below (pass the need down through an interface the lower '
             f'area owns, or list the include in FLOOR_EXCEPTIONS with its reason)')

files = sources()
for path in files:
    lines = read_lines(path)
    for number, text in enumerate(lines, 1):
        if not INCLUDE_LINE.match(text):
            continue
        m = QUOTED.match(text)
        if m:
            inc = m.group(1)
            if (path, inc) in exceptions:
                continue
            fault = floors.folder_fault(path, inc)
            if fault:
                fail(f'{path}:{number} includes "{inc}": {fault}')
            check_floor(path, number, inc)
            owner = private_owner.get(inc, "")
            if owner and not path.startswith(owner):
                fail(f'{path}:{number} includes "{inc}", private to {owner}')
            continue
        m = ANGLED.match(text)
        if m:
            inc = m.group(1)
            if backend_headers.search(inc) and not path.startswith("Linux/"):
                if (path, "<" + inc + ">") in exceptions:
                    continue
                fail(f"{path}:{number} includes <{inc}>: the back ends' headers belong to the Linux/ layers")

    # Headers other than the private ones name no back-end type (comments aside).
    if path.endswith(".h") and not path.startswith("tools/") and path not in private_owner:
        for number, text in enumerate(lines, 1):
            text = re.sub(r"//.*$", "", text)
            if backend_types.search(text):
                fail(f"{path}:{number} names a back-end type: {text}")

for source, target, _, matched in floor_exceptions:
    if not matched:
        fail(f"FLOOR_EXCEPTIONS entry \"{source} {target}\" matches no include that points up: remove it")

if report.failures > 0:
    sys.stderr.write(f"check_includes: {report.failures} include(s) point the wrong way\n")
    sys.exit(1)
print(f"check_includes: {len(files)} files, every include points the right way "
      f"({len(floor_exceptions)} floor exceptions)")
PY
