#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times daycat against what the machine allows, each comparison side by
side: A and B run in turn (A B A B ...), PAIRS pairs after a warm-up pair,
and the median of the per-pair ratios B/A is reported with its spread (the
lowest and highest ratio). Every command runs on one and the same core,
with its output to /dev/null.

- each daycat mode on a 1 GiB day file in the page cache, against
  `cat FILE > /dev/null` (reading alone);
- `daycat --check` on a zero-filled 1 GiB file (damage), against `cat`;
- `daycat -n 10` against `daycat --check` on the 1 GiB file;
- `daycat --csv` against the Python peer beside this file, on 16 MiB;
- how long `daycat -f --json` takes to show a record after a host's write
  (median and largest of 50 writes, 20 ms apart);
- reading into numpy with the `dayfile` package, against `daycat --check`
  and against a plain `struct` loop, when the package is built
  (dayfile_bench.py, inside one Python process).

    python3 daycat_bench.py DAYCAT [--pairs N] [--python-path DIR] [SCRATCH_DIR]
"""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def make_day_file(path, size):
    # Mark and closing records mixed as a host writes them, values varying.
    block = bytearray()
    for i in range(4096):
        if i % 4 == 3:
            block += b"EOEBOT" + struct.pack("<5iq", i, -i, i, i, i,
                                            1797906880000 + i) + b"EOTEOF"
        else:
            block += (b"BON" + struct.pack("<iq", i, 1797906880000 + i)
                      + b"ABMTX"[i % 5:i % 5 + 1]
                      + struct.pack("<4i", i, -i, 10, 13) + b"EON")
    return write_repeated(path, block, size)


def write_repeated(path, block, size):
    """`block` again and again, as much of `size` as whole blocks fill."""
    with open(path, "wb") as f:
        written = 0
        while written + len(block) <= size:
            f.write(block)
            written += len(block)
        # Written back before timing starts, so that writeback competes with
        # none of the commands measured; the pages stay in the cache.
        f.flush()
        os.fsync(f.fileno())
    return written


def make_zero_file(path, size):
    with open(path, "wb") as f:
        chunk = bytes(1 << 20)
        for _ in range(size >> 20):
            f.write(chunk)
        f.flush()
        os.fsync(f.fileno())
    return size


def seconds(argv, env=None):
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        subprocess.run(argv, stdout=null, stderr=null, check=False, env=env)
        return time.perf_counter() - start


def interleaved(run_a, run_b, pairs):
    """Times run_a and run_b in turn, after a warm-up pair; the median
    ratio b/a, its spread, and the median seconds of each."""
    def timed(run):
        start = time.perf_counter()
        run()
        return time.perf_counter() - start

    run_a(), run_b()
    ta, tb, ratios = [], [], []
    for _ in range(pairs):
        x = timed(run_a)
        y = timed(run_b)
        ta.append(x)
        tb.append(y)
        ratios.append(y / x)
    return (statistics.median(ratios), min(ratios), max(ratios),
            statistics.median(ta), statistics.median(tb))


def compare(a, b, pairs, env=None):
    """Runs the commands a and b in turn; as interleaved()."""
    return interleaved(lambda: seconds(a, env), lambda: seconds(b, env), pairs)


def follow_latency(daycat, scratch):
    """Seconds from each append to the moment daycat -f shows it."""
    import select
    path = os.path.join(scratch, "261222.txt")
    record = (b"BON" + struct.pack("<iq", 1, 1797906880000) + b"A"
              + struct.pack("<4i", 0, 0, 0, 0) + b"EON")
    with open(path, "wb") as f:
        f.write(record)
    follow = subprocess.Popen([daycat, "-f", "--json", path],
                              stdout=subprocess.PIPE)
    out = follow.stdout.fileno()
    os.read(out, 1 << 16)  # the last entries
    latencies = []
    with open(path, "ab", buffering=0) as f:
        for _ in range(50):
            time.sleep(0.02)
            start = time.perf_counter()
            f.write(record)
            select.select([out], [], [], 5)
            os.read(out, 1 << 16)
            latencies.append(time.perf_counter() - start)
    follow.terminate()
    follow.wait()
    os.remove(path)
    return latencies


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("daycat")
    parser.add_argument("scratch", nargs="?")
    parser.add_argument("--pairs", type=int, default=9)
    parser.add_argument("--python-path", help="where the dayfile module is")
    args = parser.parse_intermixed_args()
    if hasattr(os, "sched_setaffinity"):
        os.sched_setaffinity(0, {sorted(os.sched_getaffinity(0))[-1]})
    daycat = os.path.abspath(args.daycat)
    scratch = args.scratch or tempfile.mkdtemp(prefix="daycat-bench.")
    big = os.path.join(scratch, "big.txt")
    zeros = os.path.join(scratch, "zeros.txt")
    small = os.path.join(scratch, "small.txt")
    big_size = make_day_file(big, 1 << 30)
    make_zero_file(zeros, 1 << 30)
    small_size = make_day_file(small, 16 << 20)
    mib = 1 << 20
    print(f"{os.cpu_count()} cores; {big_size / mib:.0f} MiB day file, "
          f"1024 MiB of zeros, {small_size / mib:.0f} MiB day file in "
          f"{scratch}; {args.pairs} interleaved pairs each, one core")
    print(f"{'B':<34} {'A':<26} {'B/A median':>10} {'spread':>13} "
          f"{'B s':>7}")

    def row(label_b, label_a, result, faster=False):
        ratio, low, high, _, tb = result
        if faster:  # shown as how many times faster B is
            ratio, low, high = 1 / ratio, 1 / high, 1 / low
            text = f"{ratio:>9.1f}x {low:>6.1f}-{high:<6.1f}"
        else:
            text = f"{ratio:>10.2f} {low:>6.2f}-{high:<6.2f}"
        print(f"{label_b:<34} {label_a:<26} {text} {tb:>7.3f}", flush=True)

    cat = ["cat", big]
    for mode in ["--check", "--summary", "--csv", "--json", None]:
        argv = [daycat] + ([mode] if mode else []) + [big]
        row(f"daycat {mode or '(table)'} BIG", "cat BIG",
            compare(cat, argv, args.pairs))
    row("daycat --check ZEROS", "cat ZEROS",
        compare(["cat", zeros], [daycat, "--check", zeros], args.pairs))
    row("daycat -n 10 BIG", "daycat --check BIG",
        compare([daycat, "--check", big], [daycat, "-n", "10", big],
                args.pairs), faster=True)
    row("daycat --csv SMALL", "python3 daycat_peer.py",
        compare([sys.executable, os.path.join(HERE, "daycat_peer.py"), small],
                [daycat, "--csv", small], max(3, args.pairs // 3)),
        faster=True)

    latencies = follow_latency(daycat, scratch)
    print(f"{'daycat -f: write to line shown':<34} {'50 writes':<26} "
          f"median {statistics.median(latencies) * 1000:.2f} ms, "
          f"largest {max(latencies) * 1000:.2f} ms", flush=True)

    for path in (big, zeros, small):
        os.remove(path)
    if args.python_path:
        # The Python package against its own bounds (dayfile_bench.py).
        python_scratch = os.path.join(scratch, "python")
        subprocess.run([sys.executable, os.path.join(HERE, "dayfile_bench.py"),
                        python_scratch, "--pairs", str(args.pairs)], check=False,
                       env=dict(os.environ, PYTHONPATH=args.python_path))
        shutil.rmtree(python_scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
