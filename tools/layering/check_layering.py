#!/usr/bin/env python3
"""Checks the tree against cmake/layering.txt.

Usage: check_layering.py [source-root]

Fails (exit 1, one line per fault) when
  - a source file includes a header of a layer it may not use,
  - a component library links (pg_library DEPS) a library of such a layer,
  - a source folder of the checked components has no line in the layering,
  - the layering itself names a layer that is not on an earlier line.
Tests, fuzz targets, benchmarks and tools are not layers: they sit on top.
"""
import os
import re
import sys

CHECKED_TOPS = ("engine", "platform", "archive", "viewer", "device")
SOURCE_EXT = (".h", ".hpp", ".cpp", ".c", ".inc")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
PG_LIBRARY_RE = re.compile(r'pg_library\s*\(([^)]*)\)', re.S)


def read_layering(path, faults):
    """Returns (folder -> layer index, layer index -> set of usable layer indexes)."""
    folder_layer = {}
    uses = []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            if ":" not in line:
                faults.append(f"{path}:{number}: expected 'folders : layers below'")
                continue
            left, right = line.split(":", 1)
            index = len(uses)
            usable = {index}
            for folder in left.split():
                if folder in folder_layer:
                    faults.append(f"{path}:{number}: {folder} is on two lines")
                folder_layer[folder] = index
            for below in right.split():
                if below not in folder_layer or folder_layer[below] == index:
                    faults.append(f"{path}:{number}: {below} must be a folder of an earlier line")
                    continue
                usable |= uses[folder_layer[below]]
            uses.append(usable)
    return folder_layer, uses


def layer_of(folder, folder_layer):
    """The layer of the longest listed prefix of folder, or None."""
    parts = folder.split("/")
    while parts:
        key = "/".join(parts)
        if key in folder_layer:
            return folder_layer[key]
        parts.pop()
    return None


def source_files(root):
    for top in CHECKED_TOPS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_EXT):
                    yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def check_includes(root, folder_layer, uses, faults):
    for rel in source_files(root):
        own = layer_of(os.path.dirname(rel), folder_layer)
        if own is None:
            faults.append(f"{rel}: folder {os.path.dirname(rel)} has no line in the layering")
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for match in INCLUDE_RE.finditer(text):
            header = match.group(1)
            if "/" not in header:
                continue  # a header next to the file
            target = layer_of(os.path.dirname(header), folder_layer)
            if target is None:
                if header.split("/", 1)[0] in CHECKED_TOPS:
                    faults.append(f"{rel}: includes {header}, whose folder has no line in the layering")
                continue  # not one of ours (system or third-party header)
            if target not in uses[own]:
                line = text.count("\n", 0, match.start(1)) + 1
                faults.append(f"{rel}:{line}: includes {header} from a layer it may not use")


def pg_libraries(root):
    """Yields (CMakeLists path, library name, [folders], [deps]) for every pg_library call."""
    for top in CHECKED_TOPS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            if "CMakeLists.txt" not in filenames:
                continue
            path = os.path.join(dirpath, "CMakeLists.txt")
            with open(path, encoding="utf-8") as f:
                text = re.sub(r"#[^\n]*", "", f.read())
            base = os.path.relpath(dirpath, root).replace(os.sep, "/")
            for call in PG_LIBRARY_RE.finditer(text):
                words = call.group(1).split()
                name, mode, dirs, deps = words[0], None, [], []
                for w in words[1:]:
                    if w in ("DIRS", "DEPS", "SYSTEM_LIBS"):
                        mode = w
                    elif mode == "DIRS":
                        dirs.append(os.path.normpath(f"{base}/{w}").replace(os.sep, "/"))
                    elif mode == "DEPS":
                        deps.append(w)
                yield os.path.relpath(path, root), name, dirs, deps


def interface_groups(root):
    """Yields (name, [deps]) for libraries that only gather others
    (add_library(NAME INTERFACE) with target_link_libraries(NAME INTERFACE ...))."""
    for top in CHECKED_TOPS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            if "CMakeLists.txt" not in filenames:
                continue
            with open(os.path.join(dirpath, "CMakeLists.txt"), encoding="utf-8") as f:
                text = re.sub(r"#[^\n]*", "", f.read())
            for name in re.findall(r"add_library\s*\(\s*(\w+)\s+INTERFACE\s*\)", text):
                for call in re.finditer(r"target_link_libraries\s*\(\s*%s\s+INTERFACE([^)]*)\)" % name, text):
                    yield name, call.group(1).split()


def check_links(root, folder_layer, uses, faults):
    libs = list(pg_libraries(root))
    lib_layers = {}
    for _, name, dirs, _ in libs:
        lib_layers.setdefault(name, set()).update(layer_of(d, folder_layer) for d in dirs)
    for name, deps in interface_groups(root):
        gathered = lib_layers.setdefault(name, set())
        for dep in deps:
            gathered |= lib_layers.get(dep, set())
    for path, name, dirs, deps in libs:
        for d in dirs:
            own = layer_of(d, folder_layer)
            if own is None:
                faults.append(f"{path}: folder {d} of {name} has no line in the layering")
                continue
            for dep in deps:
                if any(t is not None and t not in uses[own] for t in lib_layers.get(dep, ())):
                    faults.append(f"{path}: {name} ({d}) links {dep} from a layer it may not use")


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    faults = []
    folder_layer, uses = read_layering(os.path.join(root, "cmake", "layering.txt"), faults)
    if not faults:
        check_includes(root, folder_layer, uses, faults)
        check_links(root, folder_layer, uses, faults)
    for fault in faults:
        print(fault)
    if faults:
        print(f"layering: {len(faults)} fault(s); see cmake/layering.txt", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
