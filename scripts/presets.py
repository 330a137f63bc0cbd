#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""What CMakePresets.json says of a preset, for the scripts: the build folder of a configure preset.

Usage: scripts/presets.py configure NAME   prints the preset's build folder, relative to the source;
                                           fails where there is no such visible preset
"""
import json
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "configure":
        sys.exit(__doc__)
    with open(os.path.join(ROOT, "CMakePresets.json")) as f:
        presets = {p["name"]: p for p in json.load(f)["configurePresets"]}
    preset = presets.get(sys.argv[2])
    if preset is None or preset.get("hidden"):
        sys.exit(f"no configure preset '{sys.argv[2]}'")
    print(preset["binaryDir"].replace("${sourceDir}/", ""))


main()
