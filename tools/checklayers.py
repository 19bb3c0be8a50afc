#!/usr/bin/env python3
"""Holds the source tree to the shape docs/architecture.md describes.

- Each folder of app/ is one module; the app modules it may use are the ones
  its CMakeLists.txt names in APP_LIBS, and what those use in turn. A
  #include of another app folder's header must follow those edges.
- The modules' graph has no cycle.
- Only app/shell includes the main screen's root (shell/dialerpagestate.h).
- No C++ file under app/ or platform/ is longer than MAX_LINES lines.

Usage: checklayers.py [SOURCE_ROOT]. Prints every fault and exits 1 if
there is one.
"""

import pathlib
import re
import sys

MAX_LINES = 600
ROOT_HEADER = "shell/dialerpagestate.h"


def app_graph(app):
    """The APP_LIBS of each app folder, by folder name."""
    graph = {}
    for cmake in sorted(app.glob("*/CMakeLists.txt")):
        text = cmake.read_text()
        folder = cmake.parent.name
        match = re.search(r"APP_LIBS((?:\s+app_\w+)+)", text)
        deps = match.group(1).split() if match else []
        graph[folder] = [d[len("app_"):] for d in deps]
    return graph


def find_cycle(graph):
    state = {}

    def visit(node, path):
        if state.get(node) == "done":
            return None
        if state.get(node) == "open":
            return path[path.index(node):] + [node]
        state[node] = "open"
        for dep in graph.get(node, []):
            cycle = visit(dep, path + [node])
            if cycle:
                return cycle
        state[node] = "done"
        return None

    for node in graph:
        cycle = visit(node, [])
        if cycle:
            return cycle
    return None


def reachable(graph, start):
    seen, todo = set(), [start]
    while todo:
        node = todo.pop()
        for dep in graph.get(node, []):
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[1])
    app = root / "app"
    faults = []

    graph = app_graph(app)
    for folder, deps in graph.items():
        for dep in deps:
            if dep not in graph:
                faults.append(f"app/{folder} names app_{dep}, which is not an app folder")
    cycle = find_cycle(graph)
    if cycle:
        faults.append("the app modules depend on each other in a cycle: " + " -> ".join(cycle))

    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    sources = [p for p in app.rglob("*") if p.suffix in (".h", ".cpp")]
    for path in sorted(sources):
        folder = path.relative_to(app).parts[0]
        allowed = reachable(graph, folder) | {folder}
        for header in include.findall(path.read_text()):
            first = header.split("/")[0]
            if header == ROOT_HEADER and folder != "shell":
                faults.append(f"{path.relative_to(root)} includes the main screen's root ({ROOT_HEADER})")
            elif first in graph and first not in allowed:
                faults.append(f"{path.relative_to(root)} includes {header}, but app_{folder} does not use app_{first}")

    for top in ("app", "platform"):
        for path in sorted((root / top).rglob("*")):
            if path.suffix in (".h", ".cpp"):
                lines = path.read_text().count("\n")
                if lines > MAX_LINES:
                    faults.append(f"{path.relative_to(root)} has {lines} lines (at most {MAX_LINES}): split it by concern")

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
