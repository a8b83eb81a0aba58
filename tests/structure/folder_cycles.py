#!/usr/bin/env python3
"""Fails when two folders include each other's files, directly or through others.

A folder is a top-level folder of the tree, or one folder below tests/. Only quoted includes
that name a folder ("serial/serial_link.h") count; generated headers and system headers don't.
Prints every cycle it finds as the folders and one include line for each step.
"""
import os
import pathlib
import re
import sys

SOURCES = {".h", ".hpp", ".c", ".cpp", ".rc", ".idl", ".in"}
SKIPPED = {"build", ".git"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(relative):
    parts = relative.parts
    return "/".join(parts[:2]) if parts[0] == "tests" and len(parts) > 2 else parts[0]


def source_files(root):
    """The source files in the tree's folders. The walk never enters the skipped folders: the
    build trees' temporary folders come and go while other tests run."""
    for folder, subfolders, files in os.walk(root):
        folder = pathlib.Path(folder)
        if folder == root:
            subfolders[:] = [name for name in subfolders if name not in SKIPPED]
            continue
        subfolders.sort()
        for name in sorted(files):
            if pathlib.PurePath(name).suffix in SOURCES:
                yield folder / name


def include_graph(root):
    edges = {}
    for path in source_files(root):
        relative = path.relative_to(root)
        source = folder_of(relative)
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or "/" not in match.group(1) or not (root / match.group(1)).is_file():
                continue
            target = folder_of(pathlib.PurePath(match.group(1)))
            if target != source:
                edges.setdefault(source, {}).setdefault(target, f"{relative}:{number}: {line.strip()}")
    return edges


def cycles(edges):
    """Each strongly connected group of more than one folder (Tarjan), with a path around it."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for successor in edges.get(node, {}):
            if successor not in index:
                visit(successor)
                low[node] = min(low[node], low[successor])
            elif successor in on_stack:
                low[node] = min(low[node], index[successor])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return groups


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    edges = include_graph(root)
    found = cycles(edges)
    for group in found:
        print("folders that include each other: " + ", ".join(group))
        for source in group:
            for target, line in sorted(edges.get(source, {}).items()):
                if target in group:
                    print(f"  {source} -> {target}  ({line})")
    if not found:
        print(f"no folder includes one that includes it back ({len(edges)} folders with includes)")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
