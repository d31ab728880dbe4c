#!/usr/bin/env python3
"""Checks the include rules of src/: every project include names its folder from the root
of its library ("net/dispatcher.h"), and no folders include each other in a circle.
Prints the folder graph with --graph. Exit code 1 on a broken rule."""
import os
import re
import sys

SRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
LIBS = ["engine", "ui", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def owner(path):
    """The library folder an include path resolves to, or None."""
    for lib in LIBS:
        if os.path.isfile(os.path.join(SRC, lib, path)):
            return os.path.normpath(f"{lib}/{os.path.dirname(path)}")
    # The program's own files are named from src/ ("app/testcontrol.h").
    if os.path.isfile(os.path.join(SRC, path)):
        return os.path.dirname(path)
    return None


def main():
    edges = {}
    problems = []
    for lib in LIBS:
        for d, _, files in os.walk(os.path.join(SRC, lib)):
            for f in files:
                if not f.endswith((".h", ".cpp")):
                    continue
                here = os.path.normpath(f"{lib}/{os.path.relpath(d, os.path.join(SRC, lib))}")
                text = open(os.path.join(d, f), encoding="utf-8").read()
                for inc in INCLUDE.findall(text):
                    if inc.endswith(".moc"):
                        continue
                    if "/" not in inc:
                        problems.append(f"{here}/{f}: \"{inc}\" names no folder")
                        continue
                    target = owner(inc)
                    if target is None:
                        problems.append(f"{here}/{f}: \"{inc}\" is not in any library")
                    elif target != here:
                        edges.setdefault(here, set()).add(target)
    # A circle is a path back to where it started.
    state = {}

    def visit(node, trail):
        state[node] = "open"
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                cycle = trail[trail.index(nxt):] + [nxt]
                problems.append("include circle: " + " -> ".join(cycle))
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = "done"

    for node in sorted(edges):
        if node not in state:
            visit(node, [node])
    if "--graph" in sys.argv:
        for node in sorted(edges):
            print(f"{node} -> {', '.join(sorted(edges[node]))}")
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
