#!/usr/bin/env python3
"""The layer check on small trees: what it accepts, and each kind of fault it must name."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "tools", "layercheck", "layercheck.py")

LAYERS = """# bottom first
game_low    Classes/Low
game_mid    Classes/Mid
game_high   Classes/High Classes/HighToo
"""

# A tree whose libraries and includes all run downward.
CLEAN = {
    "cmake/Layers.txt": LAYERS,
    "Classes/Low/CMakeLists.txt": "game_library(game_low SYSTEM_DEPS m)\n",
    "Classes/Low/Low.h": "#pragma once\n#include <string>\n",
    "Classes/Mid/CMakeLists.txt": "game_library(game_mid DEPS game_low)\n",
    "Classes/Mid/Mid.h": '#pragma once\n#include "Low/Low.h"\n',
    "Classes/High/CMakeLists.txt": "game_library(game_high DIRS a b\n             DEPS game_mid) # the HighToo folder too\n",
    "Classes/High/High.cpp": '#include "Mid/Mid.h"\n#include "Low/Low.h"\n#include "HighToo/Too.h"\n',
    "Classes/HighToo/Too.h": "#pragma once\n",
    "app/CMakeLists.txt": "add_executable(host main.cpp)\ntarget_link_libraries(host PRIVATE game_high)\n",
    "app/main.cpp": '#include "High/High.h"\n',
}


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        p = subprocess.run([sys.executable, CHECK, "--root", root, "--list"], capture_output=True, text=True)
        return p.returncode, p.stdout


class LayerCheck(unittest.TestCase):
    def test_a_downward_tree_passes_and_is_listed(self):
        code, out = run(CLEAN)
        self.assertEqual(code, 0, out)
        self.assertIn("3: game_high -> game_mid", out)
        self.assertIn("cycles: none", out)

    def test_each_fault_is_named_where_it_is(self):
        cases = [
            ("an include that runs upward",
             {"Classes/Low/Low.h": '#pragma once\n\n#include "Mid/Mid.h"\n'},
             "Classes/Low/Low.h:3: includes Mid/Mid.h of game_mid (layer 2) from game_low (layer 1)"),
            ("an include of a lower library the library does not depend on",
             {"Classes/Mid/CMakeLists.txt": "game_library(game_mid)\n"},
             "Classes/Mid/Mid.h:2: includes Low/Low.h of game_low, which game_mid does not depend on"),
            ("a dependency that runs upward",
             {"Classes/Mid/CMakeLists.txt": "game_library(game_mid DEPS game_low)\n"
                                            "target_link_libraries(game_mid PUBLIC game_high)\n"},
             "Classes/Mid/CMakeLists.txt:1: game_mid (layer 2) depends on game_high (layer 3), which is not below it"),
            ("a dependency that runs upward through another name of the library",
             {"Classes/Low/CMakeLists.txt": "game_library(game_low DEPS game_top)\n",
              "Classes/HighToo/CMakeLists.txt": "add_library(game_top ALIAS game_high)\n"},
             "Classes/Low/CMakeLists.txt:1: game_low (layer 1) depends on game_high (layer 3), which is not below it"),
            ("a cycle of libraries",
             {"Classes/Low/CMakeLists.txt": "game_library(game_low DEPS game_mid)\n"},
             "library cycle: game_low <-> game_mid"),
            ("a dependency on a target above the layers",
             {"Classes/Low/CMakeLists.txt": "game_library(game_low DEPS host)\n"},
             "game_low (layer 1) depends on host, which is above every layer"),
            ("a declared library the tree does not build",
             {"cmake/Layers.txt": LAYERS + "game_gone   Classes/Gone\n"},
             "cmake/Layers.txt:5: game_gone is not a library of the tree"),
            ("an include of a folder no library holds",
             {"Classes/Mid/Mid.h": '#pragma once\n#include "app/main.cpp"\n'},
             "Classes/Mid/Mid.h:2: includes app/main.cpp, which no library below game_mid holds"),
        ]
        for name, change, expected in cases:
            with self.subTest(name):
                code, out = run({**CLEAN, **change})
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)


if __name__ == "__main__":
    unittest.main()
