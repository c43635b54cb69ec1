#!/usr/bin/env bash
# Fails when the built engine's code points the wrong way between the source
# folders: an object file that uses a symbol defined only in a folder or on a
# floor its source may not include (the tables of tools/floors.sh, which the
# include check reads too). A thing is defined on the floor of the header that
# declares it, so the floors hold for where code lives as for where
# declarations live.
#   tools/check_links.sh [build folder]   (build/ by default, after a build)
# It reads the objects of the engine library and of the program's entry with
# nm, and prints the largest knot of areas (areas that all reach each other)
# at the link level beside the one at the include level; the link level's may
# be no larger.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/floors.sh

# Uses that point up today, each "from to reason": from is a source file, an
# area folder or * (any); to is the file or area folder that defines the
# symbol. Every entry is a debt to pay off by moving the definition to its
# declaration's floor or passing the need down through an interface the lower
# area owns: an entry that no longer matches an upward use fails the check, so
# the list only shrinks.
LINK_EXCEPTIONS='
'

BUILD="${1:-build}"
export BUILD LINK_EXCEPTIONS
exec python3 - <<'PY'
import os, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, "tools")
from floors import Floors, Report, area_of, covers, exception_rows, include_edges, knots, node_of

report = Report("check_links")
fail = report.fail
floors = Floors(fail)
exceptions = exception_rows("LINK_EXCEPTIONS", fail)  # [from, to, reason, matched]

# The objects and the sources they were built from: the engine library's, and
# the entry's (which stands above everything).
build = os.environ["BUILD"]
objects = {}
for target, prefix in (("tessaro_engine", ""), ("tessaro", "Linux/Entry/")):
    top = os.path.join(build, "CMakeFiles", target + ".dir")
    for folder, _, names in os.walk(top):
        for name in names:
            if name.endswith(".o"):
                source = os.path.relpath(os.path.join(folder, name), top)[: -len(".o")]
                if source.startswith(("Platform/", "Files/", "Linux/")) and source.startswith(prefix):
                    objects[os.path.join(folder, name)] = source
if not any(s.startswith("Files/") for s in objects.values()):
    sys.stderr.write(f"check_links: no engine objects under {build}/CMakeFiles/tessaro_engine.dir: build first\n")
    sys.exit(1)

# nm's portable output, one "name type value size" line a symbol; global
# definitions are the upper-case types (and u, unique globals), uses are U.
def symbols(paths):
    run = subprocess.run(["nm", "-A", "-P", "--no-sort"] + paths, capture_output=True, text=True)
    if run.returncode != 0:
        sys.stderr.write(f"check_links: nm could not read the objects (is a build running?): {run.stderr.strip()}\n")
        sys.exit(1)
    return run.stdout

defined = {}  # symbol -> sources
used = {}     # source -> symbols
paths = sorted(objects)
batches = [paths[i:i + 24] for i in range(0, len(paths), 24)]
with ThreadPoolExecutor(max_workers=8) as pool:
    for text in pool.map(symbols, batches):
        for line in text.splitlines():
            head, _, rest = line.rpartition(": ")
            fields = rest.split()
            if len(fields) < 2:
                continue
            name, kind = fields[0], fields[1]
            source = objects[head]
            if kind == "U":
                used.setdefault(source, set()).add(name)
            elif kind in ("T", "D", "B", "R", "V", "W", "C", "G", "S", "i", "u"):
                defined.setdefault(name, set()).add(source)

# How low a definer stands: the base, the layers, the areas by floor, the entry.
def rank(path):
    node = node_of(path)
    order = {"Platform": -2, "Linux": -1, "Linux/Entry": 99}
    return (order.get(node, floors.floor_of.get(node, 98)), path)

# Each use of a symbol defined only where its object may not look. A symbol
# with several definitions (an inline function, a template's instance) is
# taken from the object's own knot node when it is defined there, else from
# the lowest definer it may use: that is what the use depends on.
faults = {}      # (source, definer) -> symbols
edges = {}       # knot node -> knot nodes, at the link level
for source in sorted(used):
    here = node_of(source)
    for name in used[source]:
        definers = defined.get(name)
        if not definers:
            continue  # a system library's
        allowed = [d for d in definers
                   if not floors.folder_fault(source, d, "use") and not floors.points_up(source, d)]
        if not any(node_of(d) == here for d in definers):
            edges.setdefault(here, set()).add(node_of(min(allowed or definers, key=rank)))
        if allowed:
            continue
        definer = min(definers, key=rank)
        matched = False
        for entry in exceptions:
            if covers(entry[0], source) and covers(entry[1], definer):
                entry[3] = matched = True
        if not matched:
            faults.setdefault((source, definer), []).append(name)

if faults:
    names = sorted({n for ns in faults.values() for n in ns})
    plain = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True).stdout
    readable = dict(zip(names, plain.splitlines()))
    pairs = set()
    for (source, definer), ns in sorted(faults.items()):
        here, there = area_of(source), area_of(definer)
        if floors.points_up(source, definer):
            why = f"{floors.describe(here, there)}"
            pairs.add((here, there))
        else:
            why = floors.folder_fault(source, definer, "use")
            pairs.add((node_of(source), node_of(definer)))
        fail(f"{source} uses what only {definer} defines ({why}): " + ", ".join(sorted(readable[n] for n in ns)))
    uses = sum(len(ns) for ns in faults.values())
    sys.stderr.write(f"check_links: {uses} use(s) point the wrong way, between {len(pairs)} pair(s) of folders "
                     f"or areas; define a thing on the floor of the header that declares it, pass a need that "
                     f"points up through an interface the lower area owns, or list the use in LINK_EXCEPTIONS "
                     f"with its reason\n")

for source, target, _, matched in exceptions:
    if not matched:
        fail(f"LINK_EXCEPTIONS entry \"{source} {target}\" matches no use that points the wrong way: remove it")

def largest(found):
    return found[0] if found else []

link_knot = largest(knots(edges))
include_knot = largest(knots(include_edges()))
print(f"check_links: largest knot of areas: {len(link_knot)} at the link level ({' '.join(link_knot)}), "
      f"{len(include_knot)} at the include level ({' '.join(include_knot)})")
if len(link_knot) > len(include_knot):
    fail(f"the largest knot at the link level ({len(link_knot)} areas) is larger than at the include level "
         f"({len(include_knot)}): a definition stands in an area its declaration's does not reach")

if report.failures > 0:
    sys.exit(1)
print(f"check_links: {len(objects)} objects, every use points the right way ({len(exceptions)} exceptions)")
PY
