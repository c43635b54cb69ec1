"""The tables of tools/floors.sh (exported into the environment) as the include
check and the link check read them: which folder a file may look into, which
floor each area of Files/ stands on, and the knots the areas form."""
import os
import re
import sys


def table(name):
    """The rows of a table variable: (first word, the rest of the line)."""
    rows = []
    for line in os.environ[name].splitlines():
        parts = line.split(None, 1)
        if parts:
            rows.append((parts[0], parts[1].strip() if len(parts) > 1 else ""))
    return rows


class Report:
    """A check's failures, each a line on standard error under the check's name."""

    def __init__(self, name):
        self.name = name
        self.failures = 0

    def fail(self, message):
        sys.stderr.write(f"{self.name}: {message}\n")
        self.failures += 1


def exception_rows(name, fail):
    """The rows of an exception table, "from to reason" each, as [from, to,
    reason, matched]; a row without a reason is a fault."""
    rows = []
    for line in os.environ[name].splitlines():
        parts = line.split(None, 2)
        if not parts:
            continue
        if len(parts) < 3:
            fail(f"{name} entry \"{line.strip()}\" gives no reason")
        else:
            rows.append([parts[0], parts[1], parts[2], False])
    return rows


def rule_folder(path, rows):
    """The longest folder of the rows that holds the path ("" for none)."""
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


def covers(pattern, path):
    """Whether an exception's pattern (a file, a folder ending in / or *) names the path."""
    return pattern == "*" or pattern == path or (pattern.endswith("/") and path.startswith(pattern))


def area_of(path):
    """The area of Files/ that holds the path ("" outside Files/)."""
    parts = path.split("/")
    return parts[1] if len(parts) > 2 and parts[0] == "Files" else ""


def node_of(path):
    """What a knot is made of: an area of Files/, or Platform, Linux and the entry."""
    area = area_of(path)
    if area:
        return area
    if path.startswith("Linux/Entry/"):
        return "Linux/Entry"
    return path.split("/")[0]


class Floors:
    """ALLOWED, DENIED and FLOORS read once; faults in the tables go to fail."""

    def __init__(self, fail):
        self.allowed_rows = table("ALLOWED")
        self.denied_rows = table("DENIED")
        self.floor_of = {}
        self.floor_name = {}
        for line in os.environ["FLOORS"].splitlines():
            cells = [c.strip() for c in line.split("|")]
            if len(cells) < 3 or not cells[0]:
                continue
            number = int(cells[0])
            self.floor_name[number] = cells[1]
            for area in cells[2].split():
                if area in self.floor_of:
                    fail(f"FLOORS puts {area} on floor {self.floor_of[area]} and on floor {number}")
                self.floor_of[area] = number
        on_disk = sorted(d for d in os.listdir("Files") if os.path.isdir(os.path.join("Files", d)))
        for area in on_disk:
            if area not in self.floor_of:
                fail(f"Files/{area}/ is on no floor: add it to FLOORS")
        for area in sorted(set(self.floor_of) - set(on_disk)):
            fail(f"FLOORS names {area}, which is not a folder of Files/")

    def folder_fault(self, path, target, verb="include"):
        """Why a file may not include (or use) a target by the folder rules, or None."""
        folder = rule_folder(path, self.allowed_rows)
        allowed = rule_targets(folder, self.allowed_rows)
        if not starts_with_any(target, allowed):
            return f"{folder} may {verb} only {allowed}"
        denied_folder = rule_folder(path, self.denied_rows)
        denied = rule_targets(denied_folder, self.denied_rows) if denied_folder else ""
        if denied and starts_with_any(target, denied):
            return f"{denied_folder} may not {verb} {denied}"
        return None

    def points_up(self, path, target):
        """The two floors when the target's area stands above the path's, else None."""
        here, there = area_of(path), area_of(target)
        if not here or not there or here == there or here not in self.floor_of or there not in self.floor_of:
            return None
        down, up = self.floor_of[here], self.floor_of[there]
        return (down, up) if up > down else None

    def describe(self, here, there):
        """"A is on floor 1 (its name), B on floor 5 (its name)"."""
        down, up = self.floor_of[here], self.floor_of[there]
        return (f"{here} is on floor {down} ({self.floor_name[down]}), "
                f"{there} on floor {up} ({self.floor_name[up]})")


SPACE = r"[ \t\n\v\f\r]"
INCLUDE_LINE = re.compile(r"^" + SPACE + r"*#" + SPACE + r"*include")
QUOTED = re.compile(r"^" + SPACE + r"*#" + SPACE + r"*include" + SPACE + r'*"([^"]+)"')
ANGLED = re.compile(r"^" + SPACE + r"*#" + SPACE + r"*include" + SPACE + r"*<([^>]+)>")

ROOTS = ("Platform", "Files", "Linux", "tools", "game")


def sources():
    """Every checked source file, sorted."""
    found = []
    for root in ROOTS:
        for folder, _, names in os.walk(root):
            for name in names:
                if name.endswith((".h", ".cpp", ".inc")):
                    found.append(os.path.join(folder, name))
    found.sort()
    return found


def read_lines(path):
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return lines


def knots(edges):
    """The strongly connected sets of a graph {node: set of nodes} with more than
    one node, largest first (ties by name)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    nodes = sorted(set(edges) | {n for targets in edges.values() for n in targets})
    for start in nodes:
        if start in index:
            continue
        # Tarjan's walk, without recursion: (node, its remaining successors).
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            pushed = False
            for succ in successors:
                if succ not in index:
                    index[succ] = low[succ] = len(index)
                    stack.append(succ)
                    on_stack.add(succ)
                    work.append((succ, iter(sorted(edges.get(succ, ())))))
                    pushed = True
                    break
                if succ in on_stack:
                    low[node] = min(low[node], index[succ])
            if pushed:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                part = []
                while True:
                    n = stack.pop()
                    on_stack.discard(n)
                    part.append(n)
                    if n == node:
                        break
                if len(part) > 1:
                    found.append(sorted(part))
    found.sort(key=lambda k: (-len(k), k))
    return found


def include_edges():
    """The include graph between knot nodes: {node: nodes whose headers it includes}."""
    edges = {}
    for path in sources():
        if not path.startswith(("Platform/", "Files/", "Linux/")):
            continue
        here = node_of(path)
        for text in read_lines(path):
            m = QUOTED.match(text)
            if m and m.group(1).startswith(("Platform/", "Files/", "Linux/")):
                there = node_of(m.group(1))
                if there != here:
                    edges.setdefault(here, set()).add(there)
    return edges
