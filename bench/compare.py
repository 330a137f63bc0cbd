#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""Runs the benchmarks and times Pillow on the same files, then prints the side-by-side table.

Every figure is a median of several runs, and every ratio compares figures of this one run. What it
is doing goes to standard error as it goes; the table to standard output (and --out).
Usage: bench/compare.py [build-folder] [--runs N] [--out docs/benchmarks.md]
       ZORV_BENCH_SIDE=512 bench/compare.py     a quick run on small pictures
"""
import argparse
import datetime
import json
import os
import platform
import statistics
import subprocess
import sys
import tempfile

import PIL


def say(text):
    print(text, file=sys.stderr, flush=True)


def benchmark_context(binary):
    """The folders and side of the benchmark files, from a run of the quickest benchmark; any run
    makes the files that are missing."""
    report = subprocess.run([binary, "--benchmark_filter=^Load/one-fill$", "--benchmark_min_time=0.001",
                             "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    return json.loads(report)["context"]


def make_quantized(folder):
    """The packet-heavy file: the noise picture quantized by Pillow to 12 colours, saved by Pillow
    as a colour-mapped run-length TGA; millions of packets, most of them runs of two."""
    path = os.path.join(folder, "cmap-rle-pillow.tga")
    if not os.path.exists(path):
        say(f"Making {path} with Pillow (once)")
        from PIL import Image
        with Image.open(os.path.join(folder, "32-raw-noise.tga")) as noise:
            quantized = noise.convert("RGB").quantize(12)
        quantized.save(path + ".part", format="TGA", compression="tga_rle")
        os.replace(path + ".part", path)


def run_benchmarks(binary, runs):
    """Runs every benchmark runs times, telling which one has run. Each figure is the median of the
    runs, with the fastest run beside it as "best_ms"."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        process = subprocess.Popen([binary, f"--benchmark_repetitions={runs}", "--benchmark_display_aggregates_only=true",
                                    f"--benchmark_out={out.name}", "--benchmark_out_format=json"],
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        for line in process.stdout:
            name = line.split()[0] if line.strip() else ""
            if "/" in name and name.endswith("_median"):
                say(f"  done: {name[:-len('_median')]}")
            elif line.startswith("Making the "):
                say(line.rstrip())
        if process.wait() != 0:
            sys.exit(f"{binary} failed")
        report = json.load(open(out.name))
    results, every = {}, {}
    for b in report["benchmarks"]:
        ms = b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[b["time_unit"]]
        if b.get("run_type") == "iteration":
            every.setdefault(b["run_name"], []).append(ms)
        # One run has no aggregates: its own figures are the medians.
        if b.get("aggregate_name") == "median" or (runs == 1 and b.get("run_type") == "iteration"):
            results[b["run_name"]] = dict(b, ms=ms)
    for name, figures in results.items():
        figures["best_ms"] = min(every[name])
    return results


# Each Pillow run is timed in a process of its own, as ours meets fresh memory in every load:
# in one long process Pillow keeps freed image blocks and hands them out again.
PILLOW_RUN = """
import sys, time
from PIL import Image
Image.init()  # every format plugin, so that the first open does not import them inside the timing
def load(path):
    with Image.open(path) as image:
        image.load()
        return image.convert("RGBA")
action, source = sys.argv[1], sys.argv[2]
if action == "save":
    picture = load(source)
start = time.perf_counter()
if action == "load":
    load(source)
else:
    picture.save(sys.argv[3], compression=sys.argv[4] or None)
print((time.perf_counter() - start) * 1000)
"""


def pillow_ms(runs, *args):
    times = []
    for k in range(runs):
        say(f"  Pillow {args[0]} {os.path.basename(args[1])}: run {k + 1} of {runs}")
        times.append(float(subprocess.run([sys.executable, "-c", PILLOW_RUN, *args], check=True, capture_output=True,
                                          text=True).stdout))
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--out", default=None, help="also write the table, with the machine, to this file")
    args = parser.parse_args()
    binary = os.path.join(args.build, "bench", "zorv_bench")
    context = benchmark_context(binary)
    folder, disk, side = context["zorv_files"], context["zorv_disk"], int(context["zorv_side"])
    make_quantized(folder)
    say(f"Running the Google Benchmark programs, {args.runs} runs each")
    results = run_benchmarks(binary, args.runs)
    say("Timing Pillow, each run in a process of its own")

    lines = []
    def us(name, figure="ms"):
        return results[name][figure] * 1000

    floor, memcpy = us("ComposeTrafficFloor"), us("FrameMemcpy")
    lines += ["### Compose one 640 × 480 frame", "",
              f"The floor reads both images and writes the frame in the widest vectors the compositing may use: "
              f"{floor:.1f} µs (fastest run {us('ComposeTrafficFloor', 'best_ms'):.1f} µs); a memcpy of a frame "
              f"takes {memcpy:.1f} µs. Each SIMD variant of the span is timed over the whole frame; the program uses the "
              "last this CPU has. The fastest run is shown beside the median: on a shared machine a neighbour "
              "slows the arithmetic more than the memory traffic.", "",
              "| what | median | ours / floor | fastest run | fastest / fastest floor |", "| --- | ---: | ---: | ---: | ---: |"]
    spans = [("images as wide as the frame: one span", "Compose"), ("wider images: a span for each row", "Compose/rows")]
    spans += [(f"{n[len('Compose/variant/'):]} span", n) for n in results if n.startswith("Compose/variant/")]
    for label, name in spans:
        lines.append(f"| {label} | {us(name):.1f} µs | {us(name) / floor:.2f} | {us(name, 'best_ms'):.1f} µs | "
                     f"{us(name, 'best_ms') / us('ComposeTrafficFloor', 'best_ms'):.2f} |")
    lines.append("")

    screen = results["Draw/floor/fill-the-screen"]["ms"] * 1000
    lines += ["### Huge circles on a 640 × 480 screen", "",
              f"Beside the most any of them can write, a fill of the whole screen: {screen:.1f} µs.", "",
              "| shape | ours | ours / fill of the screen |", "| --- | ---: | ---: |"]
    for name in [n for n in results if n.startswith("Draw/ours/")]:
        ours = results[name]["ms"] * 1000
        lines.append(f"| {name[len('Draw/ours/'):]} | {ours:.1f} µs | {ours / screen:.2f} |")
    lines.append("")

    fill, once = results["Load/fill-floor"]["ms"], results["Load/one-fill"]["ms"]
    lines += [f"### Load to 32-bit colour ({side} × {side}, and the demo's 640 × 480 pair)", "",
              f"The floor of a file is the larger of two: reading its bytes into fresh memory of the image's size "
              f"(the read floor), and every pixel of a fresh {side} × {side} image written once ({once:.2f} ms, the "
              f"fill floor; for the demo's pair, scaled to its size), as a load writes its image. Made as "
              f"`new CColor[n]` makes it, opaque black everywhere, then written once more, it takes {fill:.2f} ms. "
              "cmap-rle-pillow is written by Pillow from noise quantized to 12 colours: millions of short packets, "
              "most of them runs of two. The recoverable load is the same load through TryLoad into an Image.", "",
              "| file | ours | recoverable / ours | stb_image | Pillow | floor | ours / floor | faster peer / ours | "
              "peak heap / image + file |",
              "| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |"]
    for name in [n[len("Load/ours/"):] for n in results if n.startswith("Load/ours/")]:
        ours, stb = results["Load/ours/" + name], results["Load/stb/" + name]
        pillow = pillow_ms(args.runs, "load", os.path.join(folder, name + ".tga"))
        peer = min(stb["ms"], pillow)
        pixels = 640 * 480 if name.startswith("demo-") else side * side
        floor = max(results["Load/read-floor/" + name]["ms"], once * pixels / (side * side))
        recoverable = results["Load/ours-recoverable/" + name]["ms"] / ours["ms"]
        lines.append(f"| {name} | {ours['ms']:.2f} ms | {recoverable:.3f} | {stb['ms']:.2f} ms | {pillow:.2f} ms | "
                     f"{floor:.2f} ms | "
                     f"{ours['ms'] / floor:.2f} | {peer / ours['ms']:.2f} | "
                     f"{ours['peak_MiB']:.1f} / {ours['image_plus_file_MiB']:.1f} MiB |")
    lines.append("")

    threaded = sorted((int(n.rsplit(":", 1)[1]), n) for n in results if n.startswith("Threads/jpeg/"))
    if threaded:
        cores = context.get("zorv_cores", "?")
        lines += [f"### Loads on many threads ({cores} cores)", "",
                  "N threads each load a photo of their own over and over, 4000 × 3000 (12 megapixels, or the small "
                  "side of a quick run): a JPEG of quality 90, and the same photo as a 24-bit uncompressed TGA. A "
                  "figure is the images of all N threads in a second; beside it, that over one thread's, which the "
                  "goal puts at 0.8 × N or more. The floor is N threads each writing a fresh image of the photo's "
                  "size once, as a load writes its image: where it stops growing, the threads share all the memory "
                  "bandwidth there is, and no load that writes its image can grow past it.", "",
                  "| threads | JPEG | JPEG / one thread | TGA | TGA / one thread | floor | floor / one thread |",
                  "| ---: | ---: | ---: | ---: | ---: | ---: | ---: |"]
        def rate(kind, n):
            return results[f"Threads/{kind}/real_time/threads:{n}"]["items_per_second"]
        for n, _ in threaded:
            cells = []
            for kind in ("jpeg", "tga", "fill-floor"):
                cells += [f"{rate(kind, n):.1f} /s", f"{rate(kind, n) / rate(kind, 1):.2f}"]
            lines.append(f"| {n} | " + " | ".join(cells) + " |")
        lines.append("")

    write = results["Save/write-floor"]["ms"]
    lines += [f"### Save {side} × {side} 32-bit pictures", "",
              f"The write floor is one write of the image's bytes to a new file: {write:.1f} ms.", "",
              "| picture | ours | stb_image_write | Pillow | ours / write floor | faster peer / ours |",
              "| --- | ---: | ---: | ---: | ---: | ---: |"]
    for kind in ("noise", "flat"):
        source = os.path.join(folder, f"32-raw-{kind}.tga")
        for form, compression in (("raw", ""), ("rle", "tga_rle")):
            name = f"32-{form}-{kind}"
            ours, stb = results["Save/ours/" + name]["ms"], results["Save/stb/" + name]["ms"]
            target = os.path.join(folder, "saved-pillow.tga")
            pillow = pillow_ms(args.runs, "save", source, target, compression)
            lines.append(f"| {name} | {ours:.1f} ms | {stb:.1f} ms | {pillow:.1f} ms | {ours / write:.2f} | "
                         f"{min(stb, pillow) / ours:.2f} |")
    lines.append("")

    plain, synced = results["Save/disk/write-floor"]["ms"], results["Save/disk/synced-write-floor"]["ms"]
    ours = results["Save/disk/ours/32-raw-noise"]["ms"]
    pillow = pillow_ms(args.runs, "save", os.path.join(folder, "32-raw-noise.tga"), os.path.join(disk, "saved-pillow.tga"), "")
    lines += [f"### Save on a disk ({disk})", "",
              "Our saves replace a file whole: the new bytes go to a file beside it, which is synced to the disk "
              "before it is renamed over the old one, so that a power cut leaves one or the other. Pillow writes "
              "in place and does not sync.", "",
              "| 32-raw-noise | time |", "| --- | ---: |",
              f"| one write of the image's bytes to a new file | {plain:.1f} ms |",
              f"| the same, synced (fdatasync) and renamed over the last one | {synced:.1f} ms |",
              f"| so the sync and the rename cost | {synced - plain:.1f} ms |",
              f"| ours | {ours:.1f} ms |",
              f"| Pillow, not synced | {pillow:.1f} ms |",
              f"| ours / the synced write | {ours / synced:.2f} |"]
    table = "\n".join(lines)
    print(table)

    if args.out:
        cpu = context.get("host_name", platform.node())
        model = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "")
        memory = next((l.split()[1] for l in open("/proc/meminfo") if l.startswith("MemTotal")), "0")
        # Sections of other scripts (bench/fit.py's "## ..."), after this one's, stay as they are.
        others = ""
        if os.path.exists(args.out):
            kept = open(args.out).read().split("\n## ", 1)
            others = "\n## " + kept[1] if len(kept) == 2 else ""
        with open(args.out, "w") as f:
            f.write("# Benchmarks\n\n")
            f.write(f"Measured {datetime.date.today()} by `bench/compare.py` on {model}, "
                    f"{context.get('num_cpus')} CPUs, {int(memory) // 1024 // 1024} GiB, Pillow {PIL.__version__}; "
                    f"medians of {args.runs} runs, files in `{folder}`; Pillow timed in a process of its own for each run. A peer's time over ours above 1 means ours is faster; ours over a floor is how many times the floor's time ours takes.\n\n")
            f.write(table + "\n" + (others and "\n" + others.lstrip("\n")))
        say(f"written to {args.out} (host {cpu})")


if __name__ == "__main__":
    sys.exit(main())
