#!/usr/bin/env python3
"""Runs benchmark programs of two build folders (before and after a change) in interleaved rounds
and prints a table: benchmark, the median before and after, the change, and the noise, the
spread between repeated runs of each build ((max - min) / median of that folder's runs).

Each program runs once a round for each folder, the two taking turns at going first, pinned to
CORES. A program's line may narrow it to its representative cases with a filter:

    bench/compare_builds.py build-old build-new --rounds 5 --cores 2,3 \\
        bench/map/engine/map_engine_bench 'bench/map/render/map_render_bench:BM_TileRender/level:1[07]'

The time of a benchmark is its time per iteration: the wall clock for one that reports manual or
real time, else its thread's processor time (marked "[cpu]"); its counters that end in "_ms"
(p50, p99) are compared as rows of their own. --json FILE keeps every run's figures.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

UNITS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def run_once(build, program, benchmark_filter, cores, min_time):
    build = os.path.abspath(build)
    command = ["taskset", "-c", cores, os.path.join(build, program), "--benchmark_format=json"]
    if benchmark_filter:
        command.append("--benchmark_filter=" + benchmark_filter)
    if min_time:
        command.append("--benchmark_min_time=" + min_time)
    finished = subprocess.run(command, capture_output=True, text=True, cwd=build)
    if finished.returncode != 0:
        raise RuntimeError(f"{build}/{program} ended with status {finished.returncode}: {finished.stderr[-400:]}")
    figures = {}
    for benchmark in json.loads(finished.stdout)["benchmarks"]:
        if benchmark.get("run_type") == "aggregate" or benchmark.get("error_occurred"):
            continue
        name = benchmark["name"]
        # A benchmark that times the wall clock says so in its name; the others are timed by
        # their own thread's processor time, which other programs on a shared machine disturb less.
        wall = name.endswith("/manual_time") or name.endswith("/real_time")
        figures[name if wall else name + " [cpu]"] = benchmark["real_time" if wall else "cpu_time"] * UNITS[benchmark["time_unit"]]
        for key, value in benchmark.items():
            if key.endswith("_ms") and isinstance(value, (int, float)):
                figures[f"{name} [{key}]"] = float(value)
    return figures


def spread(values):
    middle = statistics.median(values)
    return (max(values) - min(values)) / middle if middle > 0 and len(values) > 1 else 0.0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("programs", nargs="+", help="PROGRAM or PROGRAM:FILTER, relative to the build folders")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cores", default="2,3")
    parser.add_argument("--min-time", default="", help="--benchmark_min_time for benchmarks without fixed iterations")
    parser.add_argument("--json", help="where to keep every run's figures")
    options = parser.parse_args()

    runs = {}  # program -> folder -> [figures of a run]
    for program_line in options.programs:
        program, _, benchmark_filter = program_line.partition(":")
        runs[program_line] = {"old": [], "new": []}
        started = time.monotonic()
        for round_number in range(options.rounds):
            sides = ["old", "new"] if round_number % 2 == 0 else ["new", "old"]
            for side in sides:
                folder = options.old if side == "old" else options.new
                try:
                    runs[program_line][side].append(
                        run_once(folder, program, benchmark_filter, options.cores, options.min_time))
                except (RuntimeError, json.JSONDecodeError) as error:
                    print(f"{program_line}: {error}", file=sys.stderr)
        with open("/proc/loadavg") as load:
            print(f"{program_line}: {options.rounds} rounds in {time.monotonic() - started:.0f} s, "
                  f"load {' '.join(load.read().split()[:3])}", file=sys.stderr)
        if options.json:
            with open(options.json, "w") as kept:
                json.dump(runs, kept, indent=1)

    print("| benchmark | old median | new median | change | noise (old, new) |")
    print("|---|---|---|---|---|")
    for program_line, folders in runs.items():
        names = []
        for figures in folders["old"] + folders["new"]:
            names += [name for name in figures if name not in names]
        for name in names:
            old = [figures[name] for figures in folders["old"] if name in figures]
            new = [figures[name] for figures in folders["new"] if name in figures]
            old_median = f"{statistics.median(old):.4g} ms" if old else "absent"
            new_median = f"{statistics.median(new):.4g} ms" if new else "absent"
            change = ""
            if old and new and statistics.median(old) > 0:
                change = f"{(statistics.median(new) / statistics.median(old) - 1) * 100:+.1f} %"
            noise = f"{spread(old) * 100:.0f} %, {spread(new) * 100:.0f} %" if old and new else ""
            print(f"| {os.path.basename(program_line.partition(':')[0])} {name} | {old_median} | {new_median} | {change} | {noise} |")


if __name__ == "__main__":
    main()
