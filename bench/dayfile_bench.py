#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The dayfile package side by side with what bounds it: A and B in turn
(A B A B ...), PAIRS pairs after a warm-up pair, the median ratio B/A with
its spread (lowest and highest) and B's median seconds.

Data like users': values of every digit count and both signs, 9 marks to
1 closing record, a run of damage every 4096 records (VARIED); a file of
mark records alone (MARKS, what np.fromfile with a packed dtype can read);
a folder of 365 day files of 1 MiB each like VARIED (YEAR); one file of
1 GiB like VARIED (LARGE). All in the page cache.

- dayfile.read(MARKS) against np.fromfile(MARKS, packed 35-byte dtype),
  each in a fresh process (the import not timed), and in one warm process;
- with --other PYTHONPATH: dayfile.read in fresh and warm processes, this
  build (B) against another (A), e.g. one built without large pages;
- Day.to_pandas() against dayfile.read, on VARIED, in one process;
- dayfile.read(YEAR) with threads= its default against threads=1;
- a one-minute window of SORTED (256 MiB, times ascending, as
  sqlite_bench.py writes it; found by bisection) against the whole of it,
  and with --other against the other build, in fresh processes;
- dayfile.read(LARGE) with threads= its default against threads=1: one
  file read in parts on every core, and the same with a bound that keeps
  no row (--large alone runs only these).

    bench/dayfile_bench.py SCRATCH [--pairs N] [--other PYTHONPATH] [--large]

Run with PYTHONPATH naming the build's python folder, under taskset to
choose the cores; the cores this process may use are printed.
"""
import argparse
import os
import statistics
import struct
import subprocess
import sys
import time

import numpy as np

import dayfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sqlite_bench import sorted_day  # noqa: E402

PACKED = ("np.dtype([('begin', 'S3'), ('number', '<i4'), ('time_ms', '<i8'),"
          " ('kind', 'S1'), ('values', '<i4', (4,)), ('end', 'S3')])")


def varied_values(rng, count):
    digits = rng.integers(1, 11, size=count)
    values = rng.integers(0, 10 ** digits.astype(np.int64), dtype=np.int64)
    values = np.minimum(values, 2**31 - 1) * rng.choice([-1, 1], size=count)
    return values.astype(np.int32)


def make_block(seed, marks_only):
    """4096 entries as a host writes them, then a run of damage."""
    rng = np.random.default_rng(seed)
    values = varied_values(rng, 4096 * 5)
    block = bytearray()
    for i in range(4096):
        t = 1797897600000 + seed * 4096 + i
        v = values[5 * i:5 * i + 5].tolist()
        if not marks_only and i % 10 == 9:
            block += b"EOEBOT" + struct.pack("<5iq", *v, t) + b"EOTEOF"
        else:
            block += (b"BON" + struct.pack("<iq", i, t) + b"ABMTX"[i % 5:i % 5 + 1]
                      + struct.pack("<4i", *v[:4]) + b"EON")
    if not marks_only:
        block += b"\0" * (1 + seed % 50)
    return bytes(block)


def write(path, size, marks_only):
    if os.path.exists(path) and os.path.getsize(path) > size * 0.9:
        return
    blocks = [make_block(seed, marks_only) for seed in range(8)]
    with open(path, "wb") as f:
        written = i = 0
        while written + len(blocks[i % 8]) <= size:
            f.write(blocks[i % 8])
            written += len(blocks[i % 8])
            i += 1
        f.flush()
        os.fsync(f.fileno())


def timed(fn):
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def interleaved(a, b, pairs):
    """a and b return seconds; the median ratio b/a, its spread, b's median."""
    a(), b()
    ratios, seconds = [], []
    for _ in range(pairs):
        x, y = a(), b()
        ratios.append(y / x)
        seconds.append(y)
    return statistics.median(ratios), min(ratios), max(ratios), statistics.median(seconds)


def in_fresh_process(code, pythonpath=None):
    """Seconds that `code` takes in a new Python, its imports done first."""
    env = dict(os.environ)
    if pythonpath:
        env["PYTHONPATH"] = pythonpath
    program = ("import time, numpy as np, dayfile\n"
               f"start = time.perf_counter()\n{code}\n"
               "print(time.perf_counter() - start)")
    out = subprocess.run([sys.executable, "-c", program], env=env, check=True,
                         capture_output=True, text=True)
    return float(out.stdout)


def row(b, a, result):
    ratio, low, high, seconds = result
    print(f"{b:<40} {a:<36} {ratio:>7.2f} {low:>6.2f}-{high:<6.2f} {seconds:>7.3f}",
          flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scratch")
    parser.add_argument("--pairs", type=int, default=9)
    parser.add_argument("--other", metavar="PYTHONPATH")
    parser.add_argument("--large", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.scratch, exist_ok=True)
    large = os.path.join(args.scratch, "large.txt")
    write(large, 1 << 30, False)
    if args.large:
        print(f"{len(os.sched_getaffinity(0))} cores for this process; "
              f"{args.pairs} pairs; {os.cpu_count()} on the machine")
        print(f"{'B':<40} {'A':<36} {'B/A':>7} {'spread':>13} {'B s':>7}")
        read_large(large, args.pairs)
        return
    marks = os.path.join(args.scratch, "marks.txt")
    varied = os.path.join(args.scratch, "varied.txt")
    year = os.path.join(args.scratch, "year")
    write(marks, 256 << 20, True)
    write(varied, 256 << 20, False)
    os.makedirs(year, exist_ok=True)
    for d in range(365):
        day = (np.datetime64("2026-01-01") + d).item()
        write(os.path.join(year, f"{day:%y%m%d}.txt"), 1 << 20, False)

    cores = len(os.sched_getaffinity(0))
    print(f"{cores} cores for this process; {args.pairs} pairs; "
          f"{os.cpu_count()} on the machine")
    print(f"{'B':<40} {'A':<36} {'B/A':>7} {'spread':>13} {'B s':>7}")
    pairs = args.pairs

    read_marks = f"dayfile.read({marks!r})"
    fromfile = f"np.fromfile({marks!r}, dtype={PACKED})"
    row("dayfile.read(MARKS), fresh process", "np.fromfile(MARKS), fresh process",
        interleaved(lambda: in_fresh_process(fromfile),
                    lambda: in_fresh_process(read_marks), pairs))
    packed = eval(PACKED)
    row("dayfile.read(MARKS), warm process", "np.fromfile(MARKS), warm process",
        interleaved(lambda: timed(lambda: np.fromfile(marks, dtype=packed)),
                    lambda: timed(lambda: dayfile.read(marks)), pairs))
    if args.other:
        row("dayfile.read(MARKS), fresh, this build", "the same, the other build",
            interleaved(lambda: in_fresh_process(read_marks, args.other),
                        lambda: in_fresh_process(read_marks), pairs))
        repeat = f"for _ in range(5):\n    {read_marks}"
        row("5 x dayfile.read(MARKS), this build", "the same, the other build",
            interleaved(lambda: in_fresh_process(repeat, args.other),
                        lambda: in_fresh_process(repeat), pairs))

    held = {}

    def read_varied():
        held.clear()
        return timed(lambda: held.setdefault("day", dayfile.read(varied)))

    def frames():
        day = held["day"]
        return timed(lambda: day.to_pandas())

    row("Day.to_pandas() (VARIED)", "dayfile.read(VARIED)",
        interleaved(read_varied, frames, pairs))
    held.clear()
    row("dayfile.read(YEAR), threads default", "dayfile.read(YEAR), threads=1",
        interleaved(lambda: timed(lambda: dayfile.read(year, threads=1)),
                    lambda: timed(lambda: dayfile.read(year)), pairs))
    ordered = os.path.join(args.scratch, "sorted.txt")
    if not os.path.exists(ordered):
        sorted_day(ordered, 256 << 20)
    read_window(ordered, pairs, args.other)
    read_large(large, pairs)


def read_window(ordered, pairs, other=None):
    minute = (f"dayfile.read({ordered!r}, since=np.datetime64('2026-12-22T01:00'), "
              "until=np.datetime64('2026-12-22T01:01'))")
    whole = f"dayfile.read({ordered!r})"
    row("dayfile.read(SORTED), one minute", "dayfile.read(SORTED)",
        interleaved(lambda: in_fresh_process(whole),
                    lambda: in_fresh_process(minute), pairs))
    if other:
        row("the same, this build", "the same, the other build",
            interleaved(lambda: in_fresh_process(minute, other),
                        lambda: in_fresh_process(minute), pairs))


def read_large(large, pairs):
    # Each read's rows are let go before the next, as a user's would be
    # (1.6 GB of them): the time is the read's, not the memory's.
    row("dayfile.read(LARGE), threads default", "dayfile.read(LARGE), threads=1",
        interleaved(lambda: timed(lambda: len(dayfile.read(large, threads=1))),
                    lambda: timed(lambda: len(dayfile.read(large))), pairs))
    # No row kept: found in the file's last few KiB, where its times ascend.
    after = "2100-01-01"
    row("the same, since after every record", "the same, threads=1",
        interleaved(lambda: timed(lambda: dayfile.read(large, since=after,
                                                       threads=1)),
                    lambda: timed(lambda: dayfile.read(large, since=after)),
                    pairs))


if __name__ == "__main__":
    main()
