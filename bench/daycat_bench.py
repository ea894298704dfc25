#!/usr/bin/env python3
"""Times daycat against its reference points:

- `daycat --check` on a 1 GiB day file in the page cache, against
  `cat FILE > /dev/null` (reading alone);
- `daycat --csv` against the straightforward Python decoder beside this
  file (daycat_peer.py), on a smaller file since the peer is slow.

    python3 daycat_bench.py DAYCAT [SCRATCH_DIR]

Each command runs nine times after a warm-up run, all on one core; medians
are reported.
"""
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RUNS = 9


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


def median_seconds(argv, stdout=subprocess.DEVNULL):
    subprocess.run(argv, stdout=stdout, check=False)  # warm-up
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        subprocess.run(argv, stdout=stdout, check=False)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    # Every command runs on one and the same core, so that the scheduler
    # moving a run between cores (and cold caches with it) favours none.
    if hasattr(os, "sched_setaffinity"):
        os.sched_setaffinity(0, {sorted(os.sched_getaffinity(0))[-1]})
    daycat = os.path.abspath(sys.argv[1])
    scratch = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(
        prefix="daycat-bench.")
    big = os.path.join(scratch, "big.txt")
    small = os.path.join(scratch, "small.txt")
    big_size = make_day_file(big, 1 << 30)
    small_size = make_day_file(small, 16 << 20)

    cat = median_seconds(["cat", big])
    check = median_seconds([daycat, "--check", big])
    ours = median_seconds([daycat, "--csv", small])
    peer = median_seconds([sys.executable, os.path.join(HERE,
                                                         "daycat_peer.py"),
                           small])
    mib = 1 << 20
    print(f"{os.cpu_count()} cores; {big_size / mib:.0f} MiB and "
          f"{small_size / mib:.0f} MiB day files in {scratch}")
    print(f"{'command':<34} {'seconds':>8} {'MiB/s':>8} {'ratio':>8}")
    print(f"{'cat BIG > /dev/null':<34} {cat:>8.3f} "
          f"{big_size / mib / cat:>8.0f} {1:>8.2f}")
    print(f"{'daycat --check BIG':<34} {check:>8.3f} "
          f"{big_size / mib / check:>8.0f} {check / cat:>8.2f}  (to cat)")
    print(f"{'python3 daycat_peer.py SMALL':<34} {peer:>8.3f} "
          f"{small_size / mib / peer:>8.0f} {1:>8.2f}")
    print(f"{'daycat --csv SMALL':<34} {ours:>8.3f} "
          f"{small_size / mib / ours:>8.0f} {peer / ours:>8.1f}x faster")
    os.remove(big)
    os.remove(small)


if __name__ == "__main__":
    main()
