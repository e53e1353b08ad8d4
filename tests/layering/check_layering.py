#!/usr/bin/env python3
"""Checks the include graph of lumen/ against the layering of docs/architecture.md.

The document holds two tables in a fixed form: the subsystems (one row per
folder under lumen/, header "| Folder | Holds | May use | Libraries |") and
the layers inside lumen/io/ (header "| Layer | Holds | May use | Libraries |").
The "May use" cell names, in backquotes, the folders or layers whose headers
the row's files may include (remarks in parentheses are not read). Every #include of a lumen header under lumen/ is
an edge from the including file's folder to the included one; the check fails
on an edge the table does not allow, on a cycle in the table or in the edges,
on an include of a lumen header that does not exist, on a folder the table
does not know, and on a public header that lumen/lumen.hpp does not include.

Usage: check_layering.py SOURCE_DIR   (exit status 0 when the layering holds)
"""
import os
import re
import sys

SUBSYSTEM_HEADER = ["Folder", "Holds", "May use", "Libraries"]
IO_LAYER_HEADER = ["Layer", "Holds", "May use", "Libraries"]
UMBRELLA = "lumen/lumen.hpp"
SOURCE_SUFFIXES = (".hpp", ".cpp", ".h", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
NAME = re.compile(r"`([^`]+)`")


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def folder(name):
    """`lumen/core/` and `core` name the same folder."""
    name = name.strip().rstrip("/")
    return name[len("lumen/"):] if name.startswith("lumen/") else name


def read_table(doc_lines, header):
    """Rows of the markdown table whose header row is `header`: {name: set of allowed names}."""
    for i, line in enumerate(doc_lines):
        if line.lstrip().startswith("|") and cells(line) == header:
            rows = {}
            for row in doc_lines[i + 2:]:
                if not row.lstrip().startswith("|"):
                    break
                c = cells(row)
                names = NAME.findall(c[0])
                if len(c) != len(header) or len(names) != 1:
                    raise ValueError("malformed table row: " + row.strip())
                # Remarks in parentheses may quote names of their own.
                uses = re.sub(r"\([^)]*\)", "", c[2])
                rows[folder(names[0])] = {folder(n) for n in NAME.findall(uses)}
            return rows
    raise ValueError("no table with the header | " + " | ".join(header) + " |")


def find_cycle(graph):
    """A list of nodes forming a cycle in {node: set of successors}, or None."""
    state = {}
    stack = []

    def visit(n):
        state[n] = 1
        stack.append(n)
        for m in sorted(graph.get(n, ())):
            if state.get(m) == 1:
                return stack[stack.index(m):] + [m]
            if m not in state:
                found = visit(m)
                if found:
                    return found
        stack.pop()
        state[n] = 2
        return None

    for n in sorted(graph):
        if n not in state:
            found = visit(n)
            if found:
                return found
    return None


def lumen_files(root):
    for d, dirs, files in os.walk(os.path.join(root, "lumen")):
        dirs.sort()
        for f in sorted(files):
            if f.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(d, f), root).replace(os.sep, "/")


def includes(root, rel):
    """(line number, included path relative to root) of every lumen header the file includes."""
    here = os.path.dirname(rel)
    with open(os.path.join(root, rel), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(2).strip()
            if target.startswith("lumen/"):
                yield number, target
            elif m.group(1) == '"':
                # A path relative to the including file counts when it leads into lumen/.
                local = os.path.normpath(os.path.join(here, target)).replace(os.sep, "/")
                if local.startswith("lumen/") and os.path.exists(os.path.join(root, local)):
                    yield number, local


def subsystem(rel):
    parts = rel.split("/")
    return parts[1] if len(parts) > 2 else None


def io_layer(rel):
    parts = rel.split("/")
    if len(parts) < 3 or parts[1] != "io":
        return None
    return "io" if len(parts) == 3 or parts[2] == "detail" else "io/" + parts[2]


def check(root):
    """The list of problems found under root (empty when the layering holds)."""
    problems = []
    with open(os.path.join(root, "docs", "architecture.md"), encoding="utf-8") as f:
        doc = f.read().splitlines()
    try:
        tables = [read_table(doc, SUBSYSTEM_HEADER), read_table(doc, IO_LAYER_HEADER)]
    except ValueError as e:
        return ["docs/architecture.md: " + str(e)]
    tables[0].pop(folder(UMBRELLA), None)  # the umbrella header uses everything
    for allowed, what in zip(tables, ("subsystem", "io layer")):
        for name, uses in allowed.items():
            for u in uses - set(allowed) - set(tables[0]):
                problems.append("docs/architecture.md: %s %s may use %s, which no table lists" % (what, name, u))
        cycle = find_cycle({n: {u for u in uses if u in allowed} for n, uses in allowed.items()})
        if cycle:
            problems.append("docs/architecture.md: the %s table has a cycle: %s" % (what, " -> ".join(cycle)))

    edges = [{}, {}]
    files = list(lumen_files(root))
    for rel in files:
        if rel == UMBRELLA:
            continue
        nodes = (subsystem(rel), io_layer(rel))
        if nodes[0] is None:
            problems.append("%s: a file outside every subsystem folder" % rel)
            continue
        if nodes[0] not in tables[0]:
            problems.append("%s: folder lumen/%s/ is not in the table of subsystems" % (rel, nodes[0]))
            continue
        if nodes[1] is not None and nodes[1] not in tables[1]:
            problems.append("%s: layer lumen/%s/ is not in the table of io layers" % (rel, nodes[1]))
            continue
        for number, target in includes(root, rel):
            where = "%s:%d" % (rel, number)
            if not os.path.isfile(os.path.join(root, target)):
                problems.append("%s: includes %s, which does not exist" % (where, target))
                continue
            for k, (node, target_node) in enumerate(zip(nodes, (subsystem(target), io_layer(target)))):
                if node is None or target_node is None or node == target_node:
                    continue
                edges[k].setdefault(node, set()).add(target_node)
                if target_node not in tables[k][node]:
                    problems.append("%s: lumen/%s/ includes %s, but may use only %s" % (
                        where, node, target, ", ".join(sorted(tables[k][node])) or "no other folder"))
    for k, what in enumerate(("subsystems", "io layers")):
        cycle = find_cycle(edges[k])
        if cycle:
            problems.append("the includes between %s form a cycle: %s" % (what, " -> ".join(cycle)))

    umbrella = os.path.join(root, UMBRELLA)
    if not os.path.isfile(umbrella):
        problems.append(UMBRELLA + " is missing")
    else:
        listed = {t for _, t in includes(root, UMBRELLA)}
        for rel in files:
            if rel.endswith(".hpp") and "/detail/" not in rel and rel != UMBRELLA and rel not in listed:
                problems.append("%s: a public header that %s does not include" % (rel, UMBRELLA))
    return problems


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    problems = check(argv[1])
    for p in problems:
        print(p)
    if problems:
        print("layering: %d problem(s)" % len(problems))
        return 1
    print("layering: every include follows docs/architecture.md, and the graph has no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
