#!/usr/bin/env python3
"""Holds the source tree to the shape docs/architecture.md describes.

- Each folder of app/ is one module; the app modules it may use are the ones
  its CMakeLists.txt names in APP_LIBS, and what those use in turn. A
  #include of another app folder's header must follow those edges.
- The modules' graph has no cycle.
- Only app/shell includes the main screen's root (shell/dialerpagestate.h).
- No C++ file under app/ or platform/ is longer than MAX_LINES lines.
- A QML text item (Text, Label, TextEdit, TextArea, or a component made of
  one) whose text is anything but a string literal says
  `textFormat: Text.PlainText`: words from outside (a caller's name, a
  message, a service's error) are never taken as markup, which would let
  them change the screen or make it fetch images from the network.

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


TEXT_TYPES = {"Text", "Label", "TextEdit", "TextArea"}
PLAIN = re.compile(r"^\s*textFormat\s*:\s*\w+\.PlainText\s*;?\s*$", re.M)
TEXT_BINDING = re.compile(r"^\s*text\s*:\s*(.*)$", re.M)
LITERAL = re.compile(r"""^(?:qsTr\()?("(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*')\)?\s*;?\s*(?://.*)?$""")


def qml_objects(text):
    """The objects of a QML file as (type, line, own text): the own text is
    what is written at the object's own level, with nested blocks left out."""
    objects, stack = [], []  # stack entries: [type or None, line, parts]
    i, n, line = 0, len(text), 1
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
            continue
        if c in "\"'`":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            chunk = text[i:j + 1]
            line += chunk.count("\n")
            if stack:
                stack[-1][2].append(chunk)
            i = j + 1
            continue
        if c == "{":
            before = "".join(stack[-1][2]) if stack else text[:i]
            # `Type {` or `property: Type {` opens an object; anything else
            # (a script block, an object literal) is not one.
            match = re.search(r"(?:^|[\s;:}])((?:\w+\.)*[A-Z]\w*)\s*$", before)
            kind = match.group(1).split(".")[-1] if match else None
            stack.append([kind, line, []])
            i += 1
            continue
        if c == "}":
            if stack:
                kind, start, parts = stack.pop()
                if kind:
                    objects.append((kind, start, "".join(parts)))
                if stack:
                    stack[-1][2].append("{}")
            i += 1
            continue
        if c == "\n":
            line += 1
        if stack:
            stack[-1][2].append(c)
        i += 1
    return objects


def plain_text_faults(root, app):
    """Text items bound to words that are not a literal, without a plain
    text format."""
    files = sorted(app.rglob("*.qml"))
    parsed = {path: qml_objects(path.read_text()) for path in files}
    text_like, plain_components = set(TEXT_TYPES), set()
    changed = True
    while changed:  # components made of a text item, and of those
        changed = False
        for path, objects in parsed.items():
            if objects and objects[-1][0] in text_like and path.stem not in text_like:
                text_like.add(path.stem)
                if PLAIN.search(objects[-1][2]):
                    plain_components.add(path.stem)
                changed = True
    faults = []
    for path, objects in parsed.items():
        for kind, line, own in objects:
            if kind not in text_like or kind in plain_components or PLAIN.search(own):
                continue
            binding = TEXT_BINDING.search(own)
            if binding and not LITERAL.match(binding.group(1).strip()):
                faults.append(f"{path.relative_to(root)}:{line}: a {kind} shows `{binding.group(1).strip()}` "
                              "without textFormat: Text.PlainText")
    return faults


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

    faults += plain_text_faults(root, app)

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
