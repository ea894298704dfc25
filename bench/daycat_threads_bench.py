#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""daycat on several threads against what the machine allows, side by
side: A and B in turn (A B A B ...), PAIRS pairs after a warm-up pair, the
median ratio B/A with its spread. Every command runs on the first CORES
cores the process may use, files in the page cache, output to /dev/null.

For each mode (--check, --summary, --csv, --json, --short, the table), at
-j 1 and at the default threads, on two files of SIZE MiB: the benign one
(small values, no damage) and a varied one (values of every digit count and both
signs, runs of damage), each against `cat FILE` and against `cat` of a
file holding the same output bytes (writing them alone). Then each mode at
the default threads on a folder of 3 MiB files against one file of their
total size, and daycat's peak memory at the default threads on a file of
BIG MiB.

    python3 daycat_threads_bench.py DAYCAT [--cores N] [--pairs N]
        [--size MiB] [--big MiB] [SCRATCH_DIR]
"""
import argparse
import datetime
import os
import shutil
import subprocess
import sys
import tempfile

from daycat_ab import make_varied_file
from daycat_bench import compare, make_day_file

MODES = ["--check", "--summary", "--csv", "--json", "--short", None]


def argv_of(daycat, mode, threads, path):
    argv = [daycat] + ([mode] if mode else [])
    if threads is not None:
        argv += ["-j", str(threads)]
    return argv + [path]


def peak_kib(argv):
    """The largest resident set of one run, in KiB."""
    # A process of its own, so that the figure is this run's alone.
    code = ("import resource, subprocess, sys; "
            "subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, "
            "stderr=subprocess.DEVNULL); "
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    out = subprocess.run([sys.executable, "-c", code] + argv,
                         stdout=subprocess.PIPE, check=True).stdout
    return int(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("daycat")
    parser.add_argument("scratch", nargs="?")
    parser.add_argument("--cores", type=int, default=4)
    parser.add_argument("--pairs", type=int, default=7)
    parser.add_argument("--size", type=int, default=1024, help="MiB")
    parser.add_argument("--big", type=int, default=4096, help="MiB")
    parser.add_argument("--folder-files", type=int, default=365)
    args = parser.parse_intermixed_args()
    cores = sorted(os.sched_getaffinity(0))[:args.cores]
    os.sched_setaffinity(0, cores)
    daycat = os.path.abspath(args.daycat)
    scratch = args.scratch or tempfile.mkdtemp(prefix="daycat-threads.")
    os.makedirs(scratch, exist_ok=True)
    mib = 1 << 20
    benign = os.path.join(scratch, "benign.txt")
    varied = os.path.join(scratch, "varied.txt")
    make_day_file(benign, args.size * mib)
    make_varied_file(varied, args.size * mib)
    shown = os.path.join(scratch, "shown")
    print(f"{len(cores)} cores ({os.cpu_count()} in the machine); {args.size} MiB "
          f"files; {args.pairs} interleaved pairs each; ratios: median "
          f"(lowest-highest)")
    print(f"{'B':<44} {'A':<22} {'B/A':>6} {'spread':>13} {'B s':>7}")

    def row(label_b, label_a, result):
        ratio, low, high, _, tb = result
        print(f"{label_b:<44} {label_a:<22} {ratio:>6.2f} {low:>6.2f}-{high:<6.2f} "
              f"{tb:>7.3f}", flush=True)

    for name, path in (("benign", benign), ("varied", varied)):
        for mode in MODES:
            with open(shown, "wb") as out:
                subprocess.run(argv_of(daycat, mode, 1, path), stdout=out,
                               stderr=subprocess.DEVNULL, check=False)
            for threads in (1, None):
                label = (f"daycat {mode or '(table)'} -j "
                         f"{threads or 'default'} {name}")
                argv = argv_of(daycat, mode, threads, path)
                row(label, "cat FILE", compare(["cat", path], argv, args.pairs))
                if os.path.getsize(shown) > 0:
                    row(label, "cat OUTPUT", compare(["cat", shown], argv, args.pairs))
        os.remove(shown)

    # A folder of 3 MiB day files against one file of their total size.
    folder = os.path.join(scratch, "folder")
    os.makedirs(folder, exist_ok=True)
    part = os.path.join(scratch, "part.txt")
    make_varied_file(part, 3 * mib)
    with open(part, "rb") as f:
        part_bytes = f.read()
    first = datetime.date(2026, 1, 1)
    for i in range(args.folder_files):
        name = (first + datetime.timedelta(days=i)).strftime("%y%m%d.txt")
        with open(os.path.join(folder, name), "wb") as f:
            f.write(part_bytes)
    whole = os.path.join(scratch, "whole.txt")
    with open(whole, "wb") as f:
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), "rb") as g:
                f.write(g.read())
    files = len(os.listdir(folder))
    for mode in MODES:
        row(f"daycat {mode or '(table)'} FOLDER of {files}",
            "the same, one file",
            compare(argv_of(daycat, mode, None, whole),
                    argv_of(daycat, mode, None, folder), args.pairs))
    shutil.rmtree(folder)
    for path in (benign, part, whole):
        os.remove(path)

    # Peak memory on a large file.
    big = os.path.join(scratch, "big.txt")
    make_varied_file(big, args.big * mib)
    for mode in MODES:
        kib = peak_kib(argv_of(daycat, mode, None, big))
        print(f"peak memory, daycat {mode or '(table)'} -j default, {args.big} MiB: "
              f"{kib / 1024:.1f} MiB", flush=True)
    os.remove(big)
    os.remove(varied)


if __name__ == "__main__":
    main()
