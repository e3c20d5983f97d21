#!/usr/bin/env python3
"""Tests of check_layering.py over small made-up trees."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layering.py")

LAYERING = """\
platform            :
engine/low          : platform
engine/mid engine/mid2 : engine/low
engine/side         : engine/low
engine/top          : engine/mid engine/side
"""


def run_tree(files, layering=LAYERING):
    """Writes files (path -> text) and the layering into a fresh tree; returns (exit code, fault lines)."""
    with tempfile.TemporaryDirectory() as root:
        files = dict(files)
        files["cmake/layering.txt"] = layering
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(textwrap.dedent(text))
        done = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
        return done.returncode, done.stdout.splitlines()


class IncludeTest(unittest.TestCase):
    def test_allowed_includes_pass(self):
        code, faults = run_tree({
            "platform/P.h": "",
            "engine/low/L.h": '#include "platform/P.h"\n',
            "engine/mid/M.cpp": '#include "engine/low/L.h"\n#include "engine/mid2/N.h"\n',
            "engine/mid2/N.h": '#include "engine/mid/M.h"\n',  # same line: both ways
            "engine/top/T.cpp": ('#include "platform/P.h"\n'  # reached through two lines
                                 '#include "engine/side/S.h"\n#include <vector>\n#include "Local.h"\n'),
            "engine/top/deep/D.cpp": '#include "engine/mid/M.h"\n',  # sub-folder of a listed one
        })
        self.assertEqual((code, faults), (0, []))

    def test_forbidden_includes_fail(self):
        cases = [
            ("engine/low/L.cpp", '\n#include "engine/mid/M.h"\n', "engine/low/L.cpp:2: includes engine/mid/M.h"),
            ("engine/mid/M.cpp", '#include "engine/side/S.h"\n', "engine/mid/M.cpp:1: includes engine/side/S.h"),
            ("engine/top/deep/D.cpp", '#  include "engine/top2/X.h"\n', "whose folder has no line"),
            ("platform/P.cpp", '#include "engine/low/L.h"\n', "platform/P.cpp:1: includes engine/low/L.h"),
        ]
        for rel, text, expected in cases:
            with self.subTest(rel=rel):
                code, faults = run_tree({rel: text})
                self.assertEqual(code, 1)
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(expected, faults[0])

    def test_unlisted_folder_fails(self):
        code, faults = run_tree({"engine/new/N.cpp": ""})
        self.assertEqual(code, 1)
        self.assertIn("folder engine/new has no line", faults[0])


class LayeringFileTest(unittest.TestCase):
    def test_line_may_only_name_earlier_lines(self):
        for layering in ["a : b\nb :\n", "a :\na : \n", "a : a\n", "engine/low\n"]:
            with self.subTest(layering=layering):
                code, faults = run_tree({}, layering)
                self.assertEqual(code, 1)
                self.assertTrue(faults)


class LinkTest(unittest.TestCase):
    LIBS = {
        "engine/low/CMakeLists.txt": "pg_library(pg_low DIRS . DEPS pg_platform)\n",
        "platform/CMakeLists.txt": "pg_library(pg_platform DIRS .)\n",
        "engine/side/CMakeLists.txt": "# pg_library(pg_fake DIRS . DEPS pg_top)\npg_library(pg_side DIRS . DEPS pg_low)\n",
        "engine/top/CMakeLists.txt": "pg_library(pg_top DIRS .\n  DEPS pg_side SYSTEM_LIBS m)\n",
    }

    def test_downward_links_pass(self):
        self.assertEqual(run_tree(self.LIBS), (0, []))

    def test_upward_links_fail(self):
        cases = [
            ("engine/low/CMakeLists.txt", "pg_library(pg_low DIRS . DEPS pg_side)\n", "pg_low (engine/low) links pg_side"),
            # through a library that only gathers others
            ("engine/mid/CMakeLists.txt",
             "pg_library(pg_mid DIRS . DEPS pg_all)\nadd_library(pg_all INTERFACE)\n"
             "target_link_libraries(pg_all INTERFACE pg_low pg_top)\n", "pg_mid (engine/mid) links pg_all"),
        ]
        for rel, text, expected in cases:
            with self.subTest(rel=rel):
                files = dict(self.LIBS)
                files[rel] = text
                code, faults = run_tree(files)
                self.assertEqual(code, 1)
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(expected, faults[0])


if __name__ == "__main__":
    unittest.main()
