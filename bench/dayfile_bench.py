#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The dayfile package side by side with its bounds, timed inside one
Python process the way its users call it (the import is paid once, not per
read): A and B in turn, PAIRS pairs after a warm-up pair, median ratio B/A
with its spread.

- dayfile.read(FILE) against `daycat --check FILE` (a process, started and
  timed from here), on a 256 MiB day file in the page cache;
- dayfile.read(SMALL) against the struct loop in struct_peer.py;
- dayfile.read(FILE) against making as much fresh memory resident as the
  arrays it returns take: what any reader that hands back new arrays pays,
  the floor of this one.

    PYTHONPATH=build/python python3 dayfile_bench.py DAYCAT BIG SMALL [PAIRS]
"""
import os
import statistics
import subprocess
import sys
import time

import mmap

import dayfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import struct_peer  # noqa: E402


def timed(fn):
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def compare(a, b, pairs):
    timed(a), timed(b)
    ratios, tb = [], []
    for _ in range(pairs):
        x = timed(a)
        y = timed(b)
        ratios.append(y / x)
        tb.append(y)
    return statistics.median(ratios), min(ratios), max(ratios), statistics.median(tb)


def main():
    daycat, big, small = sys.argv[1:4]
    pairs = int(sys.argv[4]) if len(sys.argv) > 4 else 9
    check = lambda: subprocess.run([daycat, "--check", big], check=False)
    read_big = lambda: dayfile.read(big)
    ratio, low, high, seconds = compare(check, read_big, pairs)
    print(f"{'dayfile.read(256 MiB)':<34} {'daycat --check 256 MiB':<26} "
          f"{ratio:>10.2f} {low:>6.2f}-{high:<6.2f} {seconds:>7.3f}")
    day = dayfile.read(big)
    size = day.marks.nbytes + day.closings.nbytes + day.damage.nbytes
    del day
    def fresh():
        # New memory of the arrays' size, made resident: what the kernel
        # charges for pages no process has touched yet.
        memory = mmap.mmap(-1, size, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS
                           | getattr(mmap, "MAP_POPULATE", 0))
        memory.close()
    ratio, low, high, seconds = compare(fresh, read_big, pairs)
    print(f"{'dayfile.read(256 MiB)':<34} {'fresh memory, same bytes':<26} "
          f"{ratio:>10.2f} {low:>6.2f}-{high:<6.2f} {seconds:>7.3f}")
    peer = lambda: struct_peer.read(small)
    read_small = lambda: dayfile.read(small)
    ratio, low, high, seconds = compare(peer, read_small, max(3, pairs // 3))
    print(f"{'dayfile.read(SMALL)':<34} {'struct loop (SMALL)':<26} "
          f"{1 / ratio:>9.1f}x {1 / high:>6.1f}-{1 / low:<6.1f} {seconds:>7.3f}")


if __name__ == "__main__":
    main()
