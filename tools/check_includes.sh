#!/usr/bin/env bash
# Fails when an #include points the wrong way between the source folders.
#
# The engine is layered: Platform/ at the bottom, the Linux/ layers over it,
# the engine's areas in Files/ over both, and the program entry (Linux/Entry/)
# on top. The tables below say which way each folder may look; the areas of
# Files/ stand on floors and look only down or across their own floor; a header
# private to a layer stays inside it, the back ends' system headers stay in the
# Linux/ layers, and headers outside the private ones name no back-end type.
set -euo pipefail
cd "$(dirname "$0")/.."

# A file in the first folder may include project headers from the folders that
# follow it (game/assets/ is the data file's build-time source, made with the
# tools; tools/screenshot/ is a program over the engine and the game, started
# through the game tests' driver). The longest folder that holds the file decides.
ALLOWED='
Platform/      Platform/
Linux/         Platform/ Linux/
Linux/Entry/   Platform/ Linux/ Files/
Files/         Platform/ Linux/ Files/
game/          Platform/ Files/ game/
game/assets/   tools/ game/assets/
tools/         tools/
tools/screenshot/  Platform/ Linux/ Files/ game/ tests/game/ tools/
'

# Folders a folder may not include although a rule above allows them: the
# runtime core knows nothing of rooms, instances, objects or the run loop.
DENIED='
Files/Code/    Files/Run/ Files/Room/ Files/Instance/ Files/Object/
'

# The floors of the engine's areas (the folders of Files/), from the base up,
# each area on one floor: "floor | name | areas | what the floor owns". A file
# of an area may include the areas of its own floor and of the floors below;
# an include that points up is a fault unless FLOOR_EXCEPTIONS lists it. A
# need that points up goes through a small interface or registration owned by
# the lower area (as the built-in function table does), not through an include.
FLOORS='
1 | code core        | Code Javascript Script | values, strings, arrays and the collector; the bytecode interpreter and its errors; the script-object library; scripts
2 | data and files   | Base Buffer IO Option Support | ini files, UTF-8 and the device id; byte buffers and values in them; file access, input and web requests; the game options record; data structures and async events
3 | devices, assets  | Graphics_API Graphics Sprite Background Font Sound Animation | the graphics device layer and drawing; textures; sprites, backgrounds and fonts; audio; skeleton animation
4 | world            | Object Instance Collision Room Path TimeLine Physics Motion Particle Variable | objects and events; instances; collisions; rooms and layers; paths; timelines and sequences; physics; motion planning; particle systems; variables
5 | run loop         | Run Debug Networking Steam Extension Language Tags | the run loop and frame step, the main window, saved games; the debugger link, overlay and profiler; sockets; the store service; extensions; languages; asset tags
6 | built-in table   | Function | the built-in function table
7 | entry            | Runner | the program entry, the command line, the game file and its loading
'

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
export ALLOWED DENIED FLOORS FLOOR_EXCEPTIONS PRIVATE EXCEPTIONS BACKEND_SYSTEM_HEADERS BACKEND_TYPES
exec python3 - <<'PY'
import os, re, subprocess, sys

def table(name):
    rows = []
    for line in os.environ[name].splitlines():
        parts = line.split(None, 1)
        if parts:
            rows.append((parts[0], parts[1].strip() if len(parts) > 1 else ""))
    return rows

allowed_rows = table("ALLOWED")
denied_rows = table("DENIED")
private_owner = dict(table("PRIVATE"))
exceptions = set()
for line in os.environ["EXCEPTIONS"].splitlines():
    parts = line.split()
    if len(parts) >= 2:
        exceptions.add((parts[0], parts[1]))
backend_headers = re.compile(os.environ["BACKEND_SYSTEM_HEADERS"])
backend_types = re.compile(os.environ["BACKEND_TYPES"])

SPACE = r"[ \t\n\v\f\r]"
include_line = re.compile(r"^" + SPACE + r"*#" + SPACE + r"*include")
quoted = re.compile(r"^" + SPACE + r"*#" + SPACE + r"*include" + SPACE + r'*"([^"]+)"')
angled = re.compile(r"^" + SPACE + r"*#" + SPACE + r"*include" + SPACE + r"*<([^>]+)>")

def rule_folder(path, rows):
    best = ""
    for folder, _ in rows:
        if path.startswith(folder) and len(folder) > len(best):
            best = folder
    return best

def rule_targets(key, rows):
    for folder, rest in rows:
        if folder == key:
            return rest
    return ""

def starts_with_any(path, prefixes):
    return any(path.startswith(p) for p in prefixes.split())

failures = 0
def fail(message):
    global failures
    sys.stderr.write("check_includes: " + message + "\n")
    failures += 1

# The floors: area -> floor number, floor number -> its name.
floor_of = {}
floor_name = {}
for line in os.environ["FLOORS"].splitlines():
    cells = [c.strip() for c in line.split("|")]
    if len(cells) < 3 or not cells[0]:
        continue
    number = int(cells[0])
    floor_name[number] = cells[1]
    for area in cells[2].split():
        if area in floor_of:
            fail(f"FLOORS puts {area} on floor {floor_of[area]} and on floor {number}")
        floor_of[area] = number
areas_on_disk = sorted(d for d in os.listdir("Files") if os.path.isdir(os.path.join("Files", d)))
for area in areas_on_disk:
    if area not in floor_of:
        fail(f"Files/{area}/ is on no floor: add it to FLOORS")
for area in sorted(set(floor_of) - set(areas_on_disk)):
    fail(f"FLOORS names {area}, which is not a folder of Files/")

# The exceptions to the floors: [from, to, reason, matched].
floor_exceptions = []
for line in os.environ["FLOOR_EXCEPTIONS"].splitlines():
    parts = line.split(None, 2)
    if not parts:
        continue
    if len(parts) < 3:
        fail(f"FLOOR_EXCEPTIONS entry \"{line.strip()}\" gives no reason")
    elif not parts[1].startswith("Files/"):
        fail(f"FLOOR_EXCEPTIONS entry \"{parts[0]} {parts[1]}\" must name a header or an area folder as its target")
    else:
        floor_exceptions.append([parts[0], parts[1], parts[2], False])

def covers(pattern, path):
    return pattern == "*" or pattern == path or (pattern.endswith("/") and path.startswith(pattern))

def area_of(path):
    parts = path.split("/")
    return parts[1] if len(parts) > 2 and parts[0] == "Files" else ""

# An include between two areas of Files/ points down or across its floor,
# unless an exception covers it.
def check_floor(path, number, inc):
    here, there = area_of(path), area_of(inc)
    if not here or not there or here == there or here not in floor_of or there not in floor_of:
        return
    if floor_of[there] <= floor_of[here]:
        return
    matched = False
    for entry in floor_exceptions:
        if covers(entry[0], path) and covers(entry[1], inc):
            entry[3] = matched = True
    if not matched:
        down, up = floor_of[here], floor_of[there]
        fail(f'{path}:{number} includes "{inc}", which points up: {here} is on floor {down} '
             f'({floor_name[down]}), {there} on floor {up} ({floor_name[up]}); an area includes only '
             f'its own floor and those below (pass the need down through an interface the lower '
             f'area owns, or list the include in FLOOR_EXCEPTIONS with its reason)')

sources = []
for root in ("Platform", "Files", "Linux", "tools", "game"):
    for folder, _, names in os.walk(root):
        for name in names:
            if name.endswith((".h", ".cpp", ".inc")):
                sources.append(os.path.join(folder, name))
sources.sort()

for path in sources:
    folder = rule_folder(path, allowed_rows)
    allowed = rule_targets(folder, allowed_rows)
    denied_folder = rule_folder(path, denied_rows)
    denied = rule_targets(denied_folder, denied_rows) if denied_folder else ""
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for number, text in enumerate(lines, 1):
        if not include_line.match(text):
            continue
        m = quoted.match(text)
        if m:
            inc = m.group(1)
            if (path, inc) in exceptions:
                continue
            if not starts_with_any(inc, allowed):
                fail(f'{path}:{number} includes "{inc}": {folder} may include only {allowed}')
            elif denied and starts_with_any(inc, denied):
                fail(f'{path}:{number} includes "{inc}": {denied_folder} may not include {denied}')
            check_floor(path, number, inc)
            owner = private_owner.get(inc, "")
            if owner and not path.startswith(owner):
                fail(f'{path}:{number} includes "{inc}", private to {owner}')
            continue
        m = angled.match(text)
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

if failures > 0:
    sys.stderr.write(f"check_includes: {failures} include(s) point the wrong way\n")
    sys.exit(1)
print(f"check_includes: {len(sources)} files, every include points the right way "
      f"({len(floor_exceptions)} floor exceptions)")
PY
