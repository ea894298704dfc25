#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""dayfile.dask on a local cluster of worker processes (1 thread each,
everything on 127.0.0.1) against the same work in this one process with
dayfile.read and pandas: a count per kind and a count per hour over a
folder of 100 day files of 8 MiB (values of every length, damage runs).
For 1, 2, 4 and 8 workers, A (one process, reading with one thread and
with its default of the cores there are) and B (the cluster) in turn,
PAIRS pairs after a warm-up pair; the cluster is started before and its
start is not timed. Prints the median ratio B/A with its spread.

    bench/dask_bench.py SCRATCH [--pairs N] [--workers 1,2,4,8]

Run with PYTHONPATH naming the build's python folder (the workers inherit
it); taskset chooses the cores for all the processes.
"""
import argparse
import os
import statistics
import sys

import numpy as np

import dayfile
import dayfile.dask

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dayfile_bench import timed, write  # noqa: E402


def one_process(folder, threads=None):
    marks, _ = dayfile.read(folder, threads=threads).to_pandas(threads=threads)
    per_kind = marks.groupby("kind").size()
    per_hour = marks.groupby(marks["time"].dt.floor("h")).size()
    return per_kind, per_hour


def on_cluster(folder):
    import dask
    marks = dayfile.dask.marks(folder)
    per_kind = marks.groupby("kind").size()
    per_hour = marks.groupby(marks["time"].dt.floor("h")).size()
    return dask.compute(per_kind, per_hour)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scratch")
    parser.add_argument("--pairs", type=int, default=7)
    parser.add_argument("--workers", default="1,2,4,8")
    args = parser.parse_args()
    from distributed import Client, LocalCluster

    folder = os.path.join(args.scratch, "days")
    os.makedirs(folder, exist_ok=True)
    for d in range(100):
        day = (np.datetime64("2026-01-01") + d).item()
        write(os.path.join(folder, f"{day:%y%m%d}.txt"), 8 << 20, False)

    print(f"{len(os.sched_getaffinity(0))} cores for these processes; "
          f"{args.pairs} pairs; 100 files of 8 MiB")
    print(f"{'B':<32} {'A':<36} {'B/A':>7} {'spread':>13} {'B s':>7}")
    want = one_process(folder)
    for workers in [int(w) for w in args.workers.split(",")]:
        with LocalCluster(n_workers=workers, threads_per_worker=1,
                          processes=True, host="127.0.0.1",
                          dashboard_address="127.0.0.1:0") as cluster, \
                Client(cluster):
            got = on_cluster(folder)
            assert got[0].sort_index().equals(want[0].sort_index())
            assert got[1].sort_index().to_dict() == want[1].to_dict()
            for threads, label in ((1, "one process, threads=1"),
                                   (None, "one process, threads default")):
                ratios, seconds = [], []
                for _ in range(args.pairs):
                    a = timed(lambda: one_process(folder, threads))
                    b = timed(lambda: on_cluster(folder))
                    ratios.append(b / a)
                    seconds.append(b)
                print(f"{f'dask, {workers} worker process(es)':<32} "
                      f"{label:<36} "
                      f"{statistics.median(ratios):>7.2f} "
                      f"{min(ratios):>6.2f}-{max(ratios):<6.2f} "
                      f"{statistics.median(seconds):>7.3f}", flush=True)


if __name__ == "__main__":
    main()
