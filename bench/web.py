#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""One 640 x 480 frame of light compositing on the web page, in headless Chromium, beside the
desktop's, in one run: the web build's zorv_web_bench (bench/web/) in a page of its own, then the
desktop's zorv_bench on the same benchmarks, round after round, in turn.

Every figure is the median of the rounds' medians, with the fastest run beside it. What it is doing
goes to standard error; the table to standard output, and into --out, where it replaces its own
section and leaves the rest as it was.
Usage: bench/web.py [desktop-build-folder] [web-build-folder] [--runs N] [--frames N] [--out docs/benchmarks.md]
       bench/web.py --page-only [web-build-folder] [--frames N]
"""
import argparse
import datetime
import json
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from browser import Browser, Server, find_chromium  # noqa: E402
from report import write_section  # noqa: E402

HEADING = "## One frame on the web page"

# The benchmarks that both sides run, as ComposeBench.cpp and bench/web/ComposeWebBench.cpp name them.
SHARED = ["Compose", "Compose/rows", "ComposeTrafficFloor", "FrameMemcpy"]


def say(text):
    print(text, file=sys.stderr, flush=True)


def page_round(browser, server, times, frames):
    """One run of the web benchmark in a fresh tab: {name: (median, fastest)} in microseconds."""
    page = browser.page()
    page.open(f"{server.url}?{times}&{frames}")
    page.wait_for("ended !== null", timeout=600)
    status, lines = page.evaluate("[ended, lines]")
    page.close()
    if status != 0:
        sys.exit("zorv_web_bench ended with status %s: %s" % (status, "\n".join(lines)))
    results = {}
    for line in lines:
        figures = json.loads(line)
        results[figures["name"]] = (figures["median_us"], figures["fastest_us"])
    return results


def desktop_round(binary, times):
    """One run of the desktop's benchmarks of a frame: {name: (median, fastest)} in microseconds."""
    names = "|".join(SHARED + ["Compose/variant/"])
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        run = subprocess.run([binary, f"--benchmark_filter=^({names})", f"--benchmark_repetitions={times}",
                              f"--benchmark_out={out.name}", "--benchmark_out_format=json"], capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"{binary} failed:\n{run.stdout}{run.stderr}")
        report = json.load(open(out.name))
    every = {}
    for b in report["benchmarks"]:
        if b.get("run_type") == "iteration":
            every.setdefault(b["run_name"], []).append(b["real_time"] * {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]])
    return {name: (statistics.median(figures), min(figures)) for name, figures in every.items()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folders", nargs="*", help="the desktop's build folder (build) and the web build's "
                        "(build-web); with --page-only, the web build's alone")
    parser.add_argument("--runs", type=int, default=5, help="rounds, each a fresh tab and a desktop run")
    parser.add_argument("--frames", type=int, default=200, help="frames timed as one in the browser")
    parser.add_argument("--out", default=None, help="also write the section into this file")
    parser.add_argument("--page-only", action="store_true",
                        help="run the page's benchmarks once, and print their figures: a check that they run")
    args = parser.parse_args()
    if args.page_only:
        web = args.folders[0] if args.folders else "build-web"
        with Server(os.path.join(web, "bench", "web")) as server, Browser() as browser:
            for name, (median, fastest) in page_round(browser, server, 1, args.frames).items():
                print(f"{name}: {median:.1f} µs")
        return 0
    desktop, web = (args.folders + ["build", "build-web"][len(args.folders):])[:2]
    binary = os.path.join(desktop, "bench", "zorv_bench")
    folder = os.path.join(web, "bench", "web")
    for needed in (binary, os.path.join(folder, "zorv_web_bench.wasm")):
        if not os.path.exists(needed):
            sys.exit(f"{needed} is missing: build the desktop's benchmarks (scripts/build.sh default zorv_bench) "
                     "and the web build (scripts/cross.sh web build)")

    page, desktop = {}, {}
    with Server(folder) as server, Browser() as browser:
        # The browser keeps what it compiled of the program at its best for the next tabs.
        say("Warming up: the page once")
        page_round(browser, server, 1, args.frames)
        for k in range(args.runs):
            say(f"Round {k + 1} of {args.runs}: the page in Chromium, then the desktop")
            for name, figures in page_round(browser, server, 7, args.frames).items():
                page.setdefault(name, []).append(figures)
            for name, figures in desktop_round(binary, 7).items():
                desktop.setdefault(name, []).append(figures)
    med = lambda runs: statistics.median(m for m, _ in runs)
    best = lambda runs: min(f for _, f in runs)

    lines = [HEADING, "",
             f"Measured {datetime.date.today()} by `bench/web.py --runs {args.runs} --out docs/benchmarks.md` on "
             + next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "")
             + f", {len(os.sched_getaffinity(0))} of its {os.cpu_count()} CPUs, in "
             + subprocess.run([find_chromium(), "--version"], capture_output=True, text=True).stdout.strip()
             + f" (headless): the web build's compositing (`bench/web/ComposeWebBench.cpp`, WebAssembly with "
             f"SIMD, {args.frames} frames timed as one, 7 times a round) beside the desktop's (`zorv_bench`, the "
             f"same benchmarks), in turn, {args.runs} rounds after a page to warm up; the median of the rounds' medians, and the fastest "
             "run. The page's frame is the first row: its pictures are as wide as the frame, those of another "
             "size fitted to it. The floor reads both images and writes the frame in the widest vectors each side "
             "has.", "",
             "| what | page | page, fastest | desktop | desktop, fastest | page / desktop |",
             "| --- | ---: | ---: | ---: | ---: | ---: |"]
    labels = {"Compose": "images as wide as the frame: one span", "Compose/rows": "wider images: a span for each row",
              "ComposeTrafficFloor": "floor: read both, write the frame", "FrameMemcpy": "memcpy of a frame"}
    for name in SHARED[:2]:
        lines.append(f"| {labels[name]} | {med(page[name]):.1f} µs | {best(page[name]):.1f} µs | "
                     f"{med(desktop[name]):.1f} µs | {best(desktop[name]):.1f} µs | "
                     f"{med(page[name]) / med(desktop[name]):.2f} |")
    for side, figures in (("page", page), ("desktop", desktop)):
        for name in [n for n in figures if n.startswith("Compose/variant/")]:
            cells = [f"{med(figures[name]):.1f} µs", f"{best(figures[name]):.1f} µs"]
            blank = ["", ""]
            row = cells + blank if side == "page" else blank + cells
            lines.append(f"| {name[len('Compose/variant/'):]} span, {side} | " + " | ".join(row) + " | |")
    for name in SHARED[2:]:
        lines.append(f"| {labels[name]} | {med(page[name]):.1f} µs | {best(page[name]):.1f} µs | "
                     f"{med(desktop[name]):.1f} µs | {best(desktop[name]):.1f} µs | "
                     f"{med(page[name]) / med(desktop[name]):.2f} |")
    lines.append("")
    section = "\n".join(lines)
    print(section)
    if args.out:
        write_section(args.out, HEADING, section)
        say(f"written to {args.out}")


if __name__ == "__main__":
    sys.exit(main())
