#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""A photo to zorv's 640 x 480 background: tga_convert --fit beside Pillow and ImageMagick, as
whole processes timed in turn, round after round, with each one's peak memory; and how far each
result lies from Pillow's ImageOps.fit of the whole picture.

The photo is made once, 4000 x 3000 (a camera's 12 megapixels): smooth gradients, tiles with
hard edges and a sensor's noise, saved by Pillow as JPEG of quality 90 and as PNG. Every ratio is
the median of the ratios of one round, so that a machine that slows down slows both sides. What it
is doing goes to standard error; the table to standard output, and into --out, where it replaces
its own section and leaves the rest as it was.
Usage: bench/fit.py [build-folder] [--runs N] [--out docs/benchmarks.md]
       ZORV_BENCH_SIDE=512 bench/fit.py     a quick run on a photo of 512 x 384
"""
import argparse
import datetime
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from report import write_section  # noqa: E402

HEADING = "## A photo to a 640 × 480 background"
BOX = (640, 480)

# Pillow's paths, each in a process of its own as a user runs it: the draft asks libjpeg for the
# smallest of 1/2, 1/4 and 1/8 that still covers the box.
PILLOW_FIT = """
import sys
from PIL import Image, ImageOps
draft, source, target = sys.argv[1] == "draft", sys.argv[2], sys.argv[3]
with Image.open(source) as picture:
    if draft:
        picture.draft("RGB", (640, 480))
    ImageOps.fit(picture, (640, 480), Image.LANCZOS).save(target)
"""

# The floors, timed inside a process: libjpeg decoding at the scale of Pillow's draft, and zlib
# inflating a PNG's image data, the least that each file costs.
FLOOR = """
import sys, time, zlib
from PIL import Image
kind, source = sys.argv[1], sys.argv[2]
if kind == "jpeg":
    start = time.perf_counter()
    with Image.open(source) as picture:
        picture.draft("RGB", (640, 480))
        picture.load()
else:
    data = open(source, "rb").read()
    chunks, at = [], 8
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        if data[at + 4:at + 8] == b"IDAT":
            chunks.append(data[at + 8:at + 8 + length])
        at += 12 + length
    stream = b"".join(chunks)
    start = time.perf_counter()
    zlib.decompress(stream)
print((time.perf_counter() - start) * 1000)
"""


def say(text):
    print(text, file=sys.stderr, flush=True)


def make_photo(folder, width, height):
    """photo.jpg and photo.png in folder, made once."""
    jpeg, png = os.path.join(folder, "photo.jpg"), os.path.join(folder, "photo.png")
    if not (os.path.exists(jpeg) and os.path.exists(png)):
        say(f"Making a {width} x {height} photo in {folder} with Pillow (once)")
        from PIL import Image
        from pictures import photo
        picture = Image.fromarray(photo(width, height))
        picture.save(jpeg + ".part", "JPEG", quality=90)
        picture.save(png + ".part", "PNG")
        os.replace(jpeg + ".part", jpeg)
        os.replace(png + ".part", png)
    return jpeg, png


def run(command):
    """Wall milliseconds and peak resident MiB of one run of command, from GNU time's account of
    the finished child."""
    with tempfile.NamedTemporaryFile("r", suffix=".peak") as peak:
        start = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name, *command], check=True,
                       stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        wall = (time.perf_counter() - start) * 1000
        return wall, int(peak.read().split()[-1]) / 1024


def race(paths, runs):
    """Each path's median time and peak, and each one's median ratio to the first, taken round by
    round; one warm-up round first, whose figures are not kept."""
    times = {name: [] for name, _ in paths}
    peaks = {name: [] for name, _ in paths}
    for round_ in range(runs + 1):
        say(f"  round {round_} of {runs}" + (" (warm-up)" if round_ == 0 else ""))
        for name, command in paths:
            wall, peak = run(command)
            if round_:
                times[name].append(wall)
                peaks[name].append(peak)
    first = paths[0][0]
    return {name: (statistics.median(times[name]), max(peaks[name]),
                   statistics.median(t / o for t, o in zip(times[name], times[first]))) for name, _ in paths}


def floor_ms(runs, kind, source):
    return statistics.median(float(subprocess.run(["/usr/bin/python3", "-c", FLOOR, kind, source], check=True,
                                                  capture_output=True, text=True).stdout) for _ in range(runs))


def differences(source, results):
    """Per result, the mean and the largest difference per channel from Pillow's ImageOps.fit of
    the whole picture."""
    import numpy as np
    from PIL import Image, ImageOps
    with Image.open(source) as picture:
        reference = np.array(ImageOps.fit(picture.convert("RGB"), BOX, Image.LANCZOS)).astype(int)
    found = {}
    for name, path in results.items():
        with Image.open(path) as result:
            pixels = np.array(result.convert("RGB")).astype(int)
        difference = np.abs(pixels - reference)
        if name.startswith("ImageMagick"):
            # ImageMagick 6 stores a TGA's rows from the bottom while its header says from the top;
            # other versions may not: its rows are taken the way round that is nearer the reference.
            flipped = np.abs(pixels[::-1] - reference)
            difference = min(difference, flipped, key=lambda d: d.mean())
        found[name] = (difference.mean(), difference.max())
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--out", default=None, help="also write the section into this file")
    args = parser.parse_args()
    tool = os.path.abspath(os.path.join(args.build, "tools", "tga_convert"))
    width = int(os.environ.get("ZORV_BENCH_SIDE", "4000"))
    height = width * 3 // 4
    base = os.environ.get("ZORV_BENCH_DIR") or ("/dev/shm/zorv-bench" if os.path.isdir("/dev/shm")
                                                else "/tmp/zorv-bench")
    folder = os.path.join(base, f"fit-{width}x{height}")
    os.makedirs(folder, exist_ok=True)
    jpeg, png = make_photo(folder, width, height)
    out = lambda name: os.path.join(folder, f"fitted-{name}.tga")
    box = f"{BOX[0]}x{BOX[1]}"
    ours = lambda source, name: [tool, "--fit", box, source, out(name)]
    pillow = lambda source, name, how: ["/usr/bin/python3", "-c", PILLOW_FIT, how, source, out(name)]
    magick = lambda source, name, *hint: ["convert", *hint, source, "-resize", box + "^", "-gravity", "center",
                                          "-extent", box, out(name)]
    groups = [
        ("JPEG", jpeg, "jpeg", [
            ("ours: tga_convert --fit", ours(jpeg, "ours-jpeg")),
            ("Pillow: draft, then ImageOps.fit", pillow(jpeg, "pillow-draft", "draft")),
            ("ImageMagick: jpeg:size=1280x960, -resize ^ -extent", magick(jpeg, "magick-jpeg", "-define",
                                                                         "jpeg:size=1280x960")),
            ("Pillow: ImageOps.fit of the whole picture", pillow(jpeg, "pillow-whole-jpeg", "whole")),
        ]),
        ("PNG", png, "png", [
            ("ours: tga_convert --fit", ours(png, "ours-png")),
            ("Pillow: ImageOps.fit", pillow(png, "pillow-png", "whole")),
            ("ImageMagick: -resize ^ -extent", magick(png, "magick-png")),
        ]),
    ]
    say(f"Starting tga_convert alone, {args.runs} runs")
    start = race([("start", [tool, "--version"])], args.runs)["start"][0]
    date = datetime.date.today()
    model = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "")
    lines = [HEADING, "",
             f"Measured {date} by `bench/fit.py build --runs {args.runs} --out docs/benchmarks.md` on {model}, "
             f"{os.cpu_count()} CPUs: a {width} × {height} photo (gradients, hard-edged tiles and a sensor's noise, "
             f"written by Pillow) to a {BOX[0]} × {BOX[1]} TGA. Whole processes, run in turn round after round, "
             f"{args.runs} rounds after one to warm up; medians, and the median of each round's ratio to ours "
             "(above 1: ours is faster). Peak memory is the largest resident set of any run, from GNU time. "
             f"Starting tga_convert alone (`--version`) takes {start:.1f} ms.", ""]
    for kind, source, floor_kind, paths in groups:
        say(f"Timing the {kind} paths, {args.runs} rounds")
        timed = race(paths, args.runs)
        floor = floor_ms(args.runs, floor_kind, source)
        found = differences(source, {name: command[-1] for name, command in paths})
        what = ("libjpeg decoding it at Pillow's draft scale" if floor_kind == "jpeg" else
                "zlib inflating its image data")
        lines += [f"### {kind}, {os.path.getsize(source) / 1e6:.1f} MB", "",
                  f"The floor, {what}, timed inside a process: {floor:.1f} ms.", "",
                  "| path | time | peer / ours | peak memory | from Pillow's fit of the whole: mean, largest |",
                  "| --- | ---: | ---: | ---: | ---: |"]
        for name, _ in paths:
            ms, peak, ratio = timed[name]
            mean, largest = found[name]
            lines.append(f"| {name} | {ms:.1f} ms | {ratio:.2f} | {peak:.1f} MiB | {mean:.3f}, {largest} |")
        lines.append("")
    lines += ["The bounds that `tests/tools/test_fit.py` holds `--fit` to, per channel, beside Pillow's "
              "`ImageOps.fit` with LANCZOS of the whole picture (colour weighed by alpha where it is not opaque):",
              "",
              "- a picture read whole (PNG, BMP, TGA, a JPEG that no smaller scale covers): at most 2 apart, 0.02 on "
              "average. It is the same filter in the same integers; where the crop's edge falls between pixels, "
              "Pillow rounds it to a 32-bit float and ours is exact, which moves a few values by 1, rarely 2. "
              "Measured when the bounds were set: 0 on pictures whose crop is whole, at most 2 and 0.005 on average "
              "otherwise.",
              "- a JPEG decoded at a smaller scale: at most 24 apart, 2.5 on average, and the same as Pillow's draft "
              "path (within 2) where both decode at the same scale. Measured when the bounds were set, on such photos "
              "of 1200 to 4032 pixels a side, fitted to 37 × 23 up to 2000 × 1500: at most 17 and 1.9 on average. The "
              "decoder's scale is the smallest n / 8 that still covers the box; ImageMagick's hint of twice the box "
              "decodes at 1/2 and lands nearer.", ""]
    section = "\n".join(lines)
    print(section)
    if args.out:
        write_section(args.out, HEADING, section)
        say(f"written to {args.out}")


if __name__ == "__main__":
    sys.exit(main())
