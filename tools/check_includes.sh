#!/usr/bin/env bash
# Fails when an #include points the wrong way between the source folders.
#
# The engine is layered: Platform/ at the bottom, the Linux/ layers over it,
# the engine's areas in Files/ over both, and the program entry (Linux/Entry/)
# on top. The tables below say which way each folder may look; a header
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

# Headers private to a layer, and the folder whose files may include them.
PRIVATE='
Linux/GPU/GLDevice.h          Linux/
Linux/GPU/GLFunctions.h       Linux/GPU/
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
export ALLOWED DENIED PRIVATE EXCEPTIONS BACKEND_SYSTEM_HEADERS BACKEND_TYPES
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

if failures > 0:
    sys.stderr.write(f"check_includes: {failures} include(s) point the wrong way\n")
    sys.exit(1)
print(f"check_includes: {len(sources)} files, every include points the right way")
PY
