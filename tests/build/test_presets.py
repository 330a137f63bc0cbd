#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""CMakePresets.json, through which the scripts build and test every flavour, is read by every CMake
that CMakeLists.txt accepts: its schema needs no newer one, and CMake here lists its presets.

Usage: test_presets.py cmake source-folder
"""
import json
import os
import re
import subprocess
import sys
import unittest

CMAKE = None
SOURCE = None
# The CMake that first reads each version of the presets' schema.
SCHEMA_CMAKE = {1: (3, 19), 2: (3, 20), 3: (3, 21), 4: (3, 23), 5: (3, 24), 6: (3, 25), 7: (3, 27), 8: (3, 28)}


def minimum_cmake():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        found = re.search(r"^cmake_minimum_required\(VERSION (\d+)\.(\d+)", f.read(), re.M)
    return int(found.group(1)), int(found.group(2))


class Presets(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(os.path.join(SOURCE, "CMakePresets.json")) as f:
            cls.presets = json.load(f)

    def test_every_cmake_the_project_accepts_reads_them(self):
        minimum = minimum_cmake()
        self.assertLessEqual(SCHEMA_CMAKE[self.presets["version"]], minimum,
                             f"version {self.presets['version']} of the schema needs a CMake newer than {minimum}")
        required = self.presets["cmakeMinimumRequired"]
        self.assertEqual((required["major"], required["minor"]), minimum)

    def test_each_build_and_test_preset_names_a_configure_preset(self):
        configure = {p["name"] for p in self.presets["configurePresets"] if not p.get("hidden")}
        for kind in ("buildPresets", "testPresets"):
            for preset in self.presets.get(kind, []):
                if not preset.get("hidden"):
                    with self.subTest(kind=kind, preset=preset["name"]):
                        self.assertIn(preset["configurePreset"], configure)

    def test_each_flavour_builds_in_a_folder_of_its_own(self):
        folders = [p["binaryDir"] for p in self.presets["configurePresets"] if not p.get("hidden")]
        self.assertEqual(len(folders), len(set(folders)))

    def test_cmake_lists_them(self):
        for kind in ("configure", "build", "test"):
            with self.subTest(kind=kind):
                listed = subprocess.run([CMAKE, "--list-presets=" + kind], cwd=SOURCE, capture_output=True,
                                        text=True, timeout=60)
                self.assertEqual((listed.returncode, listed.stderr), (0, ""))
                self.assertIn('"default"', listed.stdout)


if __name__ == "__main__":
    SOURCE = os.path.abspath(sys.argv.pop(2))
    CMAKE = sys.argv.pop(1)
    unittest.main(verbosity=2)
