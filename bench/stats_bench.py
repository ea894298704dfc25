# SPDX-License-Identifier: MIT
"""Aggregates in the engine side by side with what they replace, each pair
run in turn (A B A B ...), files in the page cache, the median ratio and its
spread:

- daycat --stats --every 1h on 1 GiB (30 M entries) against cat FILE
  >/dev/null, on 4 cores (-j 4) and on one (-j 1), pinned with taskset;
- SQL's dayfile_stats answering SELECT kind, count(*), avg(value1),
  max(value2) ... GROUP BY kind on 256 MiB, end to end in a fresh sqlite3
  process, against daycat --csv into a file and DuckDB's read_csv with that
  GROUP BY, and against DuckDB on the rows already loaded, on the same 4
  cores (DuckDB from the npm registry's @duckdb/node-api, installed here
  into DUCKDB_DIR by npm: for this benchmark only);
- dayfile.stats of a month of three hosts against dayfile.read(...)
  .to_pandas() and a groupby, in this process, on 4 cores.

    python3 stats_bench.py DAYCAT EXTENSION [--pairs N] [--scratch DIR]
                           [--duckdb DUCKDB_DIR]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

import numpy as np

T0 = 1797897600000  # 2026-12-22T00:00:00.000
CORES4 = "0-3"

GROUP = np.dtype([
    ("marks", np.dtype([("bon", "S3"), ("number", "<i4"), ("time", "<i8"),
                        ("kind", "S1"), ("values", "<i4", (4,)),
                        ("eon", "S3")]), (9,)),
    ("closing", np.dtype([("eoebot", "S6"), ("values", "<i4", (5,)),
                          ("time", "<i8"), ("eoteof", "S6")]))])
assert GROUP.itemsize == 9 * 35 + 40


def write_day(path, size, start=T0, step=3, seed=0):
    """Nine marks then a closing, over and over, times ascending by `step`
    ms: what one host writes."""
    if os.path.exists(path) and os.path.getsize(path) >= size - GROUP.itemsize:
        return
    n = size // GROUP.itemsize
    rng = np.random.default_rng(seed)
    g = np.zeros(n, GROUP)
    m = g["marks"]
    m["bon"], m["eon"] = b"BON", b"EON"
    idx = np.arange(n * 10, dtype=np.int64).reshape(n, 10)
    m["number"] = (idx[:, :9] % 2**31).astype(np.int32)
    m["time"] = start + idx[:, :9] * step
    m["kind"] = np.array(list(b"ABMTX"), dtype=np.uint8)[idx[:, :9] % 5] \
        .view("S1")
    m["values"] = rng.integers(-100000, 100000, size=(n, 9, 4))
    c = g["closing"]
    c["eoebot"], c["eoteof"] = b"EOEBOT", b"EOTEOF"
    c["values"] = rng.integers(-100000, 100000, size=(n, 5))
    c["time"] = start + idx[:, 9] * step
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    g.tofile(path)


def warm(*paths):
    for path in paths:
        with open(path, "rb") as f:
            while f.read(1 << 24):
                pass


def run(command, cores, **kwargs):
    start = time.perf_counter()
    subprocess.run(["taskset", "-c", cores] + command, check=True,
                   stdout=subprocess.DEVNULL, **kwargs)
    return time.perf_counter() - start


def pairs(a, b, count):
    """A and B in turn, `count` times each, after one warm-up of each."""
    a()
    b()
    times_a, times_b = [], []
    for _ in range(count):
        times_a.append(a())
        times_b.append(b())
    return times_a, times_b


def report(name, times_a, times_b, goal):
    ratios = [b / a for a, b in zip(times_a, times_b)]
    print(f"{name}: A median {statistics.median(times_a):.3f} s, "
          f"B median {statistics.median(times_b):.3f} s, B/A "
          f"{statistics.median(ratios):.2f} (spread {min(ratios):.2f} to "
          f"{max(ratios):.2f}); goal {goal}", flush=True)


DUCK = r"""
import { DuckDBInstance } from '@duckdb/node-api';
const [mode, csv, threads] = process.argv.slice(2);
const inst = await DuckDBInstance.create(':memory:', { threads });
const con = await inst.connect();
const query = (from) => `SELECT kind, count(*), avg(value1), max(value2)
  FROM ${from} WHERE record = 'mark' GROUP BY kind`;
if (mode === 'csv') {
  await con.runAndReadAll(query(`read_csv('${csv}')`));
} else {
  await con.run(`CREATE TABLE t AS SELECT * FROM read_csv('${csv}')`);
  const times = [];
  for (let i = 0; i < 7; i++) {
    const start = performance.now();
    await con.runAndReadAll(query('t'));
    times.push((performance.now() - start) / 1000);
  }
  times.sort((a, b) => a - b);
  console.log(times[3]);
}
"""


def duckdb_ready(folder):
    """The script that runs DuckDB's GROUP BY, or None where DuckDB cannot
    be had (no npm: apt-get install npm)."""
    if not os.path.isdir(os.path.join(folder, "node_modules", "@duckdb",
                                      "node-api")):
        if shutil.which("npm") is None or shutil.which("node") is None:
            print("DuckDB: no npm or node here (apt-get install npm); "
                  "compared with dayfile_marks' GROUP BY alone", flush=True)
            return None
        os.makedirs(folder, exist_ok=True)
        try:
            subprocess.run(["npm", "install", "--no-audit", "--no-fund",
                            "@duckdb/node-api"], cwd=folder, check=True)
        except subprocess.CalledProcessError:
            print("DuckDB: npm could not install @duckdb/node-api; "
                  "compared with dayfile_marks' GROUP BY alone", flush=True)
            return None
    script = os.path.join(folder, "group_by.mjs")
    with open(script, "w") as f:
        f.write(DUCK)
    return script


def duckdb_pairs(daycat, mid, csv, script, sql, count):
    """daycat --csv into DuckDB, and DuckDB on a loaded table, against
    `sql` (dayfile_stats in sqlite3)."""

    def csv_duck():
        start = time.perf_counter()
        with open(csv, "wb") as out:
            subprocess.run(["taskset", "-c", CORES4, daycat, "--csv",
                            "-j", "4", mid], stdout=out, check=True)
        subprocess.run(["taskset", "-c", CORES4, "node", script, "csv",
                        csv, "4"], check=True, stdout=subprocess.DEVNULL)
        return time.perf_counter() - start
    report("daycat --csv + DuckDB read_csv GROUP BY (A) vs "
           "dayfile_stats in sqlite3 (B), 256 MiB, taskset -c 0-3",
           *pairs(csv_duck, lambda: run(sql, CORES4), count),
           "B/A <= 0.1")
    loaded = []
    for _ in range(3):
        out = subprocess.run(["taskset", "-c", CORES4, "node", script,
                              "loaded", csv, "4"], check=True,
                             capture_output=True, text=True).stdout
        loaded.append(float(out))
    ours = [run(sql, CORES4) for _ in range(count)]
    print(f"DuckDB on the loaded table: median {statistics.median(loaded):.3f} s; "
          f"dayfile_stats from the file: median {statistics.median(ours):.3f} s, "
          f"ratio {statistics.median(ours) / statistics.median(loaded):.2f}; "
          "goal <= 2", flush=True)
    os.remove(csv)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("daycat")
    parser.add_argument("extension")
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--scratch", default="build/stats-bench")
    parser.add_argument("--duckdb", default="build/duckdb")
    parser.add_argument("--only", default="cat,sql,python")
    args = parser.parse_args()
    daycat = os.path.abspath(args.daycat)
    scratch = os.path.abspath(args.scratch)
    only = args.only.split(",")

    if "cat" in only:
        big = os.path.join(scratch, "big", "261222.txt")
        write_day(big, 1 << 30)
        warm(big)
        print(f"{big}: {os.path.getsize(big) / 2**20:.0f} MiB, "
              f"{os.path.getsize(big) // GROUP.itemsize * 10 / 1e6:.1f} M "
              "entries", flush=True)
        for cores, threads, goal in ((CORES4, 4, "B/A <= 1.0"),
                                     ("0", 1, "B/A <= 3")):
            report(f"cat (A) vs daycat --stats --every 1h -j {threads} (B), "
                   f"taskset -c {cores}",
                   *pairs(lambda: run(["cat", big], cores),
                          lambda: run([daycat, "--stats", "--every", "1h",
                                       "-j", str(threads), big], cores),
                          args.pairs), goal)

    if "sql" in only:
        mid = os.path.join(scratch, "mid", "261222.txt")
        write_day(mid, 256 << 20)
        warm(mid)
        csv = os.path.join(scratch, "mid.csv")
        script = duckdb_ready(os.path.abspath(args.duckdb))
        query = ("SELECT kind, sum(count), sum(sum_value1) * 1.0 / sum(count),"
                 " max(max_value2) FROM dayfile_stats('" + mid + "', 86400000)"
                 " WHERE record = 'mark' GROUP BY kind;")
        sql = ["sqlite3", ":memory:", "-cmd", ".load " + args.extension, query]
        marks = ["sqlite3", ":memory:", "-cmd", ".load " + args.extension,
                 "SELECT kind, count(*), avg(value1), max(value2) FROM "
                 "dayfile_marks('" + mid + "') GROUP BY kind;"]
        report("the GROUP BY over dayfile_marks (A) vs over dayfile_stats (B), "
               "256 MiB, taskset -c 0-3",
               *pairs(lambda: run(marks, CORES4), lambda: run(sql, CORES4),
                      args.pairs), "(for comparison)")
        if script is not None:
            duckdb_pairs(daycat, mid, csv, script, sql, args.pairs)

    if "python" in only:
        sys.path.insert(0, os.path.join(os.path.dirname(daycat), "..",
                                        "python"))
        import dayfile
        month = os.path.join(scratch, "month")
        files = []
        for h in range(3):
            for d in range(30):
                path = os.path.join(month, f"host{h + 1}", f"2612{d + 1:02}.txt")
                write_day(path, 4 << 20, start=T0 - (29 - d) * 86400000,
                          step=255, seed=h * 100 + d)
                files.append(path)
        warm(*files)
        os.sched_setaffinity(0, range(4))
        print(f"{month}: 3 hosts x 30 days, "
              f"{sum(os.path.getsize(f) for f in files) / 2**20:.0f} MiB",
              flush=True)
        folders = [os.path.join(month, f"host{h + 1}") for h in range(3)]

        def by_pandas():
            start = time.perf_counter()
            marks, closings = dayfile.read(folders).to_pandas()
            hours = marks["time_ms"] // 3600000
            marks.groupby(["file", "kind", hours], observed=True).agg(
                count=("value1", "size"), sum1=("value1", "sum"),
                min1=("value1", "min"), max1=("value1", "max"),
                sum2=("value2", "sum"), max2=("value2", "max"))
            closings.groupby(["file", closings["time_ms"] // 3600000],
                             observed=True)["value1"].agg(
                ["size", "sum", "min", "max"])
            return time.perf_counter() - start

        def by_stats():
            start = time.perf_counter()
            dayfile.stats(folders, every="1h")
            return time.perf_counter() - start
        report("dayfile.read().to_pandas() + groupby (A) vs dayfile.stats (B),"
               " 4 cores", *pairs(by_pandas, by_stats, args.pairs),
               "B/A <= 0.2")


if __name__ == "__main__":
    main()
