#!/usr/bin/env python3
"""The layer check: the libraries of the tree and the includes between their folders run downward only.

The order of the layers is declared in cmake/Layers.txt, bottom first: one layer a line, a library
name and the folders its sources live in. A library may depend on, and its files may include from,
only libraries on lines above its own. The check reads that order, every library's dependencies
from the CMakeLists.txt files (game_library's DEPS, target_link_libraries) and every quoted
#include of the files below the declared folders, and reports each one that runs upward or to a
library it does not depend on, by file and line, and every cycle among the libraries.

    layercheck.py [--root DIR] [--list]

--list prints the library graph (each library's layer and the libraries it depends on) and the
cycles in it. The exit code is 1 when anything runs the wrong way, 0 otherwise.
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".inl")
# The folders searched for a quoted include, after the including file's own folder (the tree's
# include_directories in cmake/Game.cmake).
INCLUDE_ROOTS = ("Classes", "platform", ".")
# Folders whose CMakeLists.txt files are read for targets and their dependencies.
CMAKE_ROOTS = ("platform", "Classes", "app", "tools", "tests", "bench", "fuzz")
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "DEPS", "SYSTEM_DEPS", "DIRS", "LIBS", "SOURCES", "THREADS"}


class Layers:
    def __init__(self, path):
        self.path = path
        self.order = []  # library names, bottom first
        self.folders = {}  # library -> [folder relative to the root]
        self.line_of = {}
        with open(path, encoding="utf-8") as f:
            for number, raw in enumerate(f, 1):
                line = raw.split("#", 1)[0].split()
                if not line:
                    continue
                name, folders = line[0], line[1:]
                if name in self.folders:
                    raise SystemExit(f"{path}:{number}: {name} is declared twice")
                if not folders:
                    raise SystemExit(f"{path}:{number}: {name} names no folder")
                self.order.append(name)
                self.folders[name] = [f.rstrip("/") for f in folders]
                self.line_of[name] = number

    def layer(self, lib):
        return self.order.index(lib) + 1

    def owner(self, relpath):
        """The declared library whose folder holds relpath (the deepest folder wins)."""
        best, best_len = None, -1
        for lib, folders in self.folders.items():
            for folder in folders:
                if (relpath == folder or relpath.startswith(folder + "/")) and len(folder) > best_len:
                    best, best_len = lib, len(folder)
        return best


def strip_cmake_comments(text):
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())


def read_targets(root):
    """Every target of the tree and its dependencies: {name: (cmake file, line, [deps])}, a
    dependency on an alias (add_library(NAME ALIAS TARGET)) counted as one on its target."""
    targets, aliases = {}, {}
    call = re.compile(r"\b(game_library|add_library|add_executable|game_test|game_fuzz|game_bench|target_link_libraries)"
                      r"\s*\(([^)]*)\)", re.S)
    for top in CMAKE_ROOTS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames[:] = sorted(d for d in dirnames if d not in ("build", "corpus"))
            if "CMakeLists.txt" not in filenames:
                continue
            path = os.path.join(dirpath, "CMakeLists.txt")
            with open(path, encoding="utf-8") as f:
                text = strip_cmake_comments(f.read())
            rel = os.path.relpath(path, root)
            for m in call.finditer(text):
                kind, args = m.group(1), m.group(2).split()
                if not args:
                    continue
                line = text.count("\n", 0, m.start()) + 1
                name = args[0]
                if kind == "add_library" and len(args) == 3 and args[1] == "ALIAS":
                    aliases[name] = args[2]
                    continue
                entry = targets.setdefault(name, [rel, line, []])
                if kind == "game_library":
                    deps, section = [], None
                    for a in args[1:]:
                        if a in LINK_KEYWORDS:
                            section = a
                        elif section == "DEPS":
                            deps.append(a)
                    entry[2].extend(deps)
                elif kind in ("game_test", "game_fuzz"):
                    deps, section = [], None
                    for a in args[1:]:
                        if a in LINK_KEYWORDS or a == "SOURCE":
                            section = a
                        elif section == "LIBS":
                            deps.append(a)
                    entry[2].extend(deps)
                elif kind == "target_link_libraries":
                    entry[2].extend(a for a in args[1:] if a not in LINK_KEYWORDS)
    return {name: (rel, line, [aliases.get(d, d) for d in deps]) for name, (rel, line, deps) in targets.items()}


def cycles(graph):
    """The strongly connected components of more than one node (or a node depending on itself)."""
    index, low, stack, on_stack, out = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in graph.get(v, ()):
            if w not in graph:
                continue
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1 or v in graph.get(v, ()):
                out.append(sorted(comp))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return sorted(out)


def reachable(graph, start):
    seen, todo = set(), [start]
    while todo:
        v = todo.pop()
        for w in graph.get(v, ()):
            if w not in seen:
                seen.add(w)
                todo.append(w)
    return seen


def resolve_include(root, including, name):
    candidates = [os.path.join(os.path.dirname(including), name)]
    candidates += [os.path.join(root, r, name) for r in INCLUDE_ROOTS]
    for c in candidates:
        if os.path.isfile(c):
            return os.path.relpath(os.path.normpath(c), root)
    return None


def source_files(root, folder):
    base = os.path.join(root, folder)
    for dirpath, dirnames, filenames in os.walk(base):
        dirnames.sort()
        for fn in sorted(filenames):
            if fn.endswith(SOURCE_SUFFIXES):
                yield os.path.join(dirpath, fn)


INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    parser.add_argument("--layers", help="the layer order (default: ROOT/cmake/Layers.txt)")
    parser.add_argument("--list", action="store_true", help="print the library graph and its cycles")
    opts = parser.parse_args()
    root = os.path.abspath(opts.root)
    layers = Layers(opts.layers or os.path.join(root, "cmake", "Layers.txt"))
    targets = read_targets(root)
    errors = []

    # The declared libraries' own dependencies on other targets of the tree.
    graph = {}
    for lib in layers.order:
        if lib not in targets:
            errors.append(f"{os.path.relpath(layers.path, root)}:{layers.line_of[lib]}: {lib} is not a library of the tree")
            graph[lib] = []
            continue
        graph[lib] = sorted(set(d for d in targets[lib][2] if d in targets))
    for lib in layers.order:
        if lib not in targets:
            continue
        cmake_file, line, _ = targets[lib]
        for dep in graph[lib]:
            if dep not in layers.folders:
                errors.append(f"{cmake_file}:{line}: {lib} (layer {layers.layer(lib)}) depends on {dep}, "
                              "which is above every layer")
            elif layers.layer(dep) >= layers.layer(lib):
                errors.append(f"{cmake_file}:{line}: {lib} (layer {layers.layer(lib)}) depends on {dep} "
                              f"(layer {layers.layer(dep)}), which is not below it")
    # Every library's folders, including those of the targets above the layers (app, tools).
    for comp in cycles(graph):
        errors.append("library cycle: " + " <-> ".join(comp))

    closure = {lib: reachable(graph, lib) for lib in layers.order}
    for lib in layers.order:
        for folder in layers.folders[lib]:
            for path in source_files(root, folder):
                rel = os.path.relpath(path, root)
                if layers.owner(rel) != lib:
                    continue  # a deeper folder of another library
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, text in enumerate(f, 1):
                        m = INCLUDE.match(text)
                        if not m:
                            continue
                        target = resolve_include(root, path, m.group(1))
                        if target is None:
                            continue
                        to = layers.owner(target)
                        if to == lib:
                            continue
                        if to is None:
                            errors.append(f"{rel}:{number}: includes {m.group(1)}, which no library below "
                                          f"{lib} holds")
                        elif layers.layer(to) > layers.layer(lib):
                            errors.append(f"{rel}:{number}: includes {m.group(1)} of {to} (layer "
                                          f"{layers.layer(to)}) from {lib} (layer {layers.layer(lib)})")
                        elif to not in closure[lib]:
                            errors.append(f"{rel}:{number}: includes {m.group(1)} of {to}, which {lib} "
                                          "does not depend on")

    if opts.list:
        print("libraries, bottom first (layer: library -> its dependencies):")
        for lib in layers.order:
            print(f"  {layers.layer(lib):2}: {lib} -> {' '.join(graph[lib]) or '-'}")
        found = cycles(graph)
        print("cycles: " + ("; ".join(" <-> ".join(c) for c in found) if found else "none"))
    for e in errors:
        print(e)
    if errors:
        print(f"layer check: {len(errors)} problem(s)", file=sys.stderr)
        return 1
    print("layer check: the libraries and includes run downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
