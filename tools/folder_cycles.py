#!/usr/bin/env python3
"""Fails when the folders of app/ include each other in a circle.

Reads every `#include "app/..."` line under app/ and draws an edge from the folder of the including file to the
folder of the included one (the folder is the path below app/, without the file name). A cycle means that no
folder in it can be understood, built or replaced without the others; the script names each cycle it finds, with
one file for each step, and exits with status 1.

Usage: folder_cycles.py APP_DIR [--stamp FILE]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"app/([^"]+)"')


def folder_of(path):
    return os.path.dirname(path) or "."


def read_graph(app_dir):
    """Returns {folder: {included folder: first including file}}."""
    edges = {}
    for root, dirs, files in os.walk(app_dir):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, app_dir)
            source = folder_of(rel)
            with open(path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = folder_of(m.group(1))
                    if target != source:
                        edges.setdefault(source, {}).setdefault(target, rel)
    return edges


def strongly_connected(edges):
    """Tarjan's algorithm, iteratively; returns the components of more than one folder."""
    nodes = sorted(set(edges) | {t for out in edges.values() for t in out})
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in nodes:
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, {}))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, {})))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    top = stack.pop()
                    on_stack.discard(top)
                    component.append(top)
                    if top == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def one_cycle(edges, component):
    """A shortest circle through the first folder of a component, staying inside it."""
    members = set(component)
    start = component[0]
    previous = {start: None}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for child in sorted(edges.get(node, {})):
            if child not in members:
                continue
            if child == start:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                path.reverse()
                return path + [start]
            if child not in previous:
                previous[child] = node
                queue.append(child)
    return [start]


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    app_dir = argv[1]
    stamp = argv[argv.index("--stamp") + 1] if "--stamp" in argv else None
    edges = read_graph(app_dir)
    components = strongly_connected(edges)
    for component in components:
        cycle = one_cycle(edges, component)
        print("app/ folder cycle: " + " -> ".join(cycle), file=sys.stderr)
        for a, b in zip(cycle, cycle[1:]):
            print(f"  {a} -> {b}: app/{edges[a][b]}", file=sys.stderr)
        if len(component) > len(cycle) - 1:
            print("  (folders in the same tangle: " + ", ".join(component) + ")", file=sys.stderr)
    if components:
        return 1
    if stamp:
        with open(stamp, "w", encoding="utf-8") as f:
            f.write("no folder cycles\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
