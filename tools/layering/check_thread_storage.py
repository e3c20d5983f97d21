#!/usr/bin/env python3
"""Fails when a thread_local object of the product code has a destructor.

Under the Windows builds' emulated thread storage, a thread's thread_local
objects are freed before their destructors run, so such a destructor reads
freed memory (an intermittent crash at thread exit). Per-thread objects are a
thread_local pointer managed by pg::threadObject (engine/core/base/ThreadExit.h).
Allowed: pointers and plain scalar types.

Usage: check_thread_storage.py [source-root]   (--self-test checks the rule)
"""
import os
import re
import sys

TOPS = ("engine", "platform", "archive", "viewer", "device")
SOURCE_EXT = (".h", ".hpp", ".cpp", ".c", ".inc")
DECL_RE = re.compile(r'\bthread_local\b([^;=({]*)')
SCALAR_RE = re.compile(
    r'^(?:(?:static|const|constexpr|volatile|unsigned|signed)\s+)*'
    r'(?:bool|char|short|int|long|long\s+long|float|double|size_t|u?int(?:8|16|32|64)_t|intptr_t|uintptr_t)\s+\w+\s*(?:\[[^\]]*\]\s*)?$')
POINTER_RE = re.compile(r'^(?:(?:static|const)\s+)*[\w:<>,\s]+\*\s*(?:const\s+)?\w+\s*$')


def allowed(declaration):
    d = " ".join(declaration.split())
    return bool(SCALAR_RE.match(d) or POINTER_RE.match(d))


def line_is_fault(line):
    code = line.split("//", 1)[0]
    return any(not allowed(m.group(1)) for m in DECL_RE.finditer(code))


def faults_in(root):
    faults = []
    for top in TOPS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith(SOURCE_EXT):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        if line_is_fault(line):
                            faults.append(f"{os.path.relpath(path, root)}:{number}: thread_local object "
                                          f"that may have a destructor: use a pointer and pg::threadObject")
    return faults


def self_test():
    good = ["static thread_local int x = 0;", "thread_local int64_t piecesDrawn = 0;",
            "thread_local PieceScratch* pieceScratch = nullptr;", "// a thread_local std::string is wrong",
            "static thread_local std::vector<int32_t>* coverageScratch = nullptr;", "thread_local uint32_t lastError;"]
    bad = ["static thread_local std::vector<int32_t> coverageScratch;", "thread_local PathCache pathCache;",
           "thread_local std::string name{\"x\"};"]
    wrong = [d for d in good if line_is_fault(d)] + [d for d in bad if not line_is_fault(d)]
    for d in wrong:
        print(f"self-test: wrong verdict for '{d}'")
    return 1 if wrong else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    faults = faults_in(root)
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
