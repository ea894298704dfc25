# SPDX-License-Identifier: MIT
"""The SQLite extension side by side with what people would do instead,
each pair run in turn (A B A B ...), the median ratio and its spread:

- end to end on a 100 MB day file: daycat --csv into sqlite3's .import of
  a typed table, then the GROUP BY kind query (A), against the query on
  the file itself (B), each in a fresh sqlite3 process;
- against the same rows already in a plain SQLite table without indexes:
  sum(value1), and GROUP BY kind;
- a one-minute window of a sorted 256 MiB file on a connection that has
  queried it before, and of a folder of 100 such files (smaller here:
  8 MiB each);
- the same window on a connection that has not read the file (found by
  bisection), against the same window of a plain table indexed by time,
  rows checked equal; with --other, the same against another build of
  the extension (one that scans the file first, say);
- count(*) over 256 MiB, in nanoseconds per row.

    python3 sqlite_bench.py EXTENSION DAYCAT [--pairs N] [--other EXTENSION]
                            [SCRATCH_DIR]
"""
import argparse
import os
import sqlite3
import statistics
import sys
import struct
import subprocess
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from daycat_bench import interleaved  # noqa: E402

T0 = 1797897600000  # 2026-12-22T00:00:00.000


def sorted_day(path, size, start=T0, step=3):
    """Records one host would write in a day: times ascending, values of
    every length, a closing record every tenth."""
    block = bytearray()
    n = 4096
    for i in range(n):
        t = start + i * step
        if i % 10 == 9:
            block += b"EOEBOT" + struct.pack("<5iq", i, -i, i * 977, 7, 1, t) + b"EOTEOF"
        else:
            block += (b"BON" + struct.pack("<iq", i, t) + b"ABMTX"[i % 5:i % 5 + 1]
                      + struct.pack("<4i", i * 7919 % 100000, -i, 10, 13) + b"EON")
    # Each copy of the block goes on from where the last one ended.
    with open(path, "wb") as f:
        written, k = 0, 0
        while written + len(block) <= size:
            f.write(block if k == 0 else _shift(block, k * n * step))
            written += len(block)
            k += 1
        f.flush()
        os.fsync(f.fileno())


def _shift(block, by):
    out = bytearray(block)
    at = 0
    while at < len(out):
        if out[at:at + 3] == b"BON":
            t = struct.unpack_from("<q", out, at + 7)[0]
            struct.pack_into("<q", out, at + 7, t + by)
            at += 35
        else:
            t = struct.unpack_from("<q", out, at + 26)[0]
            struct.pack_into("<q", out, at + 26, t + by)
            at += 40
    return bytes(out)


def connect(extension):
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(extension)
    return db


def seconds(fn):
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def pairs(a, b, count):
    return interleaved(a, b, count)[:3]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("extension")
    parser.add_argument("daycat")
    parser.add_argument("scratch", nargs="?")
    parser.add_argument("--pairs", type=int, default=7)
    parser.add_argument("--other", metavar="EXTENSION")
    args = parser.parse_intermixed_args()
    if hasattr(os, "sched_setaffinity"):
        os.sched_setaffinity(0, {sorted(os.sched_getaffinity(0))[-1]})
    scratch = args.scratch or tempfile.mkdtemp(prefix="sqlite-bench.")
    mid = os.path.join(scratch, "100mb.txt")
    big = os.path.join(scratch, "256mib.txt")
    folder = os.path.join(scratch, "days")
    if not os.path.exists(mid):
        sorted_day(mid, 100 * 10**6)
        sorted_day(big, 256 << 20)
        os.makedirs(folder, exist_ok=True)
        for d in range(100):
            sorted_day(os.path.join(folder, f"26{1 + d // 28:02}{1 + d % 28:02}.txt"),
                       8 << 20, start=T0 + d * 86400000)
    print(f"{os.cpu_count()} cores, one used; {args.pairs} interleaved pairs; "
          "B/A median (spread)")
    group = "select kind, count(*), avg(value1) from {} group by kind"

    def imported():
        db = os.path.join(scratch, "imported.db")
        if os.path.exists(db):
            os.unlink(db)
        csv = subprocess.run([args.daycat, "--csv", "--record", "mark", mid],
                             capture_output=True, check=True).stdout
        subprocess.run(
            ["sqlite3", db, "create table m(file text, offset integer, record text, "
             "length integer, number integer, time_ms integer, time text, kind text, "
             "value1 integer, value2 integer, value3 integer, value4 integer, "
             "value5 integer);", ".mode csv", ".import --skip 1 /dev/stdin m",
             group.format("m") + ";"], input=csv, capture_output=True, check=True)

    def direct():
        subprocess.run(["sqlite3", ":memory:", f".load {args.extension}",
                        group.format(f"dayfile_marks('{mid}')") + ";"],
                       capture_output=True, check=True)

    r = pairs(imported, direct, max(3, args.pairs // 2))
    print(f"{'GROUP BY kind, 100 MB, end to end':<44} vs import: "
          f"{1 / r[0]:.1f}x faster ({1 / r[2]:.1f}-{1 / r[1]:.1f})", flush=True)

    db = connect(args.extension)
    db.execute(f"create table plain as select * from dayfile_marks('{mid}')")
    for label, query in [("sum(value1)", "select sum(value1) from {}"),
                         ("GROUP BY kind", group)]:
        r = pairs(lambda: db.execute(query.format("plain")).fetchall(),
                  lambda: db.execute(query.format(f"dayfile_marks('{mid}')")).fetchall(),
                  args.pairs)
        print(f"{label + ', 100 MB':<44} vs a plain table: {r[0]:.2f} "
              f"({r[1]:.2f}-{r[2]:.2f})", flush=True)

    window = (f"select count(*) from dayfile_marks(?) where time_ms >= {T0 + 3600000}"
              f" and time_ms < {T0 + 3660000}")
    for label, source in [("one minute of 256 MiB", big), ("one minute of 100 files", folder)]:
        # The connection's first query: files whose times ascend are
        # bisected again each time, the others learnt once.
        db.execute(window, (source,)).fetchall()
        times = []
        for _ in range(21):
            times.append(seconds(lambda: db.execute(window, (source,)).fetchall()))
        print(f"{label + ', known':<44} {statistics.median(times) * 1000:.2f} ms "
              f"({min(times) * 1000:.2f}-{max(times) * 1000:.2f})", flush=True)

    cold_windows(args, scratch, big, folder, window)

    rows = db.execute(f"select count(*) from dayfile_marks('{big}')").fetchone()[0]
    times = [seconds(lambda: db.execute(f"select count(*) from dayfile_marks('{big}')")
                     .fetchall()) for _ in range(args.pairs)]
    print(f"{'count(*), 256 MiB':<44} {statistics.median(times) / rows * 1e9:.1f} ns a row "
          f"({rows} rows)", flush=True)


def timed_pairs(a, b, count):
    """a and b return the seconds of what they time; in turn, after a
    warm-up pair: the median ratio b/a, its spread, and each median."""
    a(), b()
    ta, tb = [], []
    for _ in range(count):
        ta.append(a())
        tb.append(b())
    ratios = [y / x for x, y in zip(ta, tb)]
    return (statistics.median(ratios), min(ratios), max(ratios),
            statistics.median(ta), statistics.median(tb))


def cold_windows(args, scratch, big, folder, window):
    """The window on a fresh connection each time (its opening and the
    extension's loading not timed)."""
    def cold(extension, source):
        db = connect(extension)
        return seconds(lambda: db.execute(window, (source,)).fetchall())

    native = os.path.join(scratch, "native.db")
    if not os.path.exists(native):
        db = connect(args.extension)
        db.execute(f"attach '{native}' as n")
        db.execute("create table n.marks as select offset, time_ms, kind, value1 "
                   f"from dayfile_marks('{big}')")
        db.execute("create index n.by_time on marks(time_ms)")
        db.commit()
        db.close()
    indexed = sqlite3.connect(native)
    lo, hi = T0 + 3600000, T0 + 3660000
    rows = f"select offset, time_ms from {{}} where time_ms >= {lo} and time_ms < {hi}"
    ours = connect(args.extension).execute(
        rows.format("dayfile_marks(?)"), (big,)).fetchall()
    assert ours == indexed.execute(rows.format("marks") + " order by offset").fetchall()
    count = window.replace("dayfile_marks(?)", "marks")
    r = timed_pairs(lambda: seconds(lambda: indexed.execute(count).fetchall()),
                    lambda: cold(args.extension, big), args.pairs * 3)
    print(f"{'one minute of 256 MiB, cold connection':<44} vs an indexed table: "
          f"{r[0]:.2f} ({r[1]:.2f}-{r[2]:.2f}), {r[4] * 1000:.2f} ms against "
          f"{r[3] * 1000:.2f}", flush=True)
    for label, source in [("one minute of 256 MiB", big),
                          ("one minute of 100 files", folder)]:
        times = [cold(args.extension, source) for _ in range(21)]
        print(f"{label + ', cold':<44} {statistics.median(times) * 1000:.2f} ms "
              f"({min(times) * 1000:.2f}-{max(times) * 1000:.2f})", flush=True)
        if args.other:
            assert connect(args.other).execute(window, (source,)).fetchall() == \
                connect(args.extension).execute(window, (source,)).fetchall()
            r = timed_pairs(lambda: cold(args.other, source),
                            lambda: cold(args.extension, source), args.pairs)
            print(f"{label + ', cold':<44} vs the other build: {r[0]:.3f} "
                  f"({r[1]:.3f}-{r[2]:.3f}), {r[4] * 1000:.2f} ms against "
                  f"{r[3] * 1000:.2f}", flush=True)


if __name__ == "__main__":
    main()
