# SPDX-License-Identifier: MIT
"""Two builds of daycat side by side: A (say, before a change) and B
(after), run in turn on the same files for every mode, many pairs, and the
median time ratio B/A with its spread. For changes that must not cost
speed.

    python3 daycat_ab.py DAYCAT_A DAYCAT_B [--pairs N] [SCRATCH_DIR]

The data: a 256 MiB day file of marks and closing records whose values
take every digit count and both signs, with runs of damage between them,
and 64 MiB of zeros. One core.
"""
import argparse
import os
import random
import struct
import tempfile

from daycat_bench import compare, write_repeated


def make_varied_file(path, size):
    rng = random.Random(2612)

    def value():
        digits = rng.randint(1, 10)
        v = rng.randint(10 ** (digits - 1), min(10 ** digits - 1, 2 ** 31 - 1))
        return -v if rng.random() < 0.5 else v

    block = bytearray()
    time_ms = 1797906880000
    for i in range(20000):
        time_ms += rng.randint(0, 2000)
        if i % 10 == 9:
            block += (b"EOEBOT" + struct.pack("<5i", *[value() for _ in range(5)])
                      + struct.pack("<q", time_ms) + b"EOTEOF")
        else:
            block += (b"BON" + struct.pack("<iq", value(), time_ms)
                      + b"ABMTX"[i % 5:i % 5 + 1]
                      + struct.pack("<4i", *[value() for _ in range(4)])
                      + b"EON")
        if i % 1000 == 999:
            block += bytes(rng.randint(1, 300))
    write_repeated(path, bytes(block), size)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("a")
    parser.add_argument("b")
    parser.add_argument("scratch", nargs="?")
    parser.add_argument("--pairs", type=int, default=11)
    args = parser.parse_intermixed_args()
    if hasattr(os, "sched_setaffinity"):
        os.sched_setaffinity(0, {sorted(os.sched_getaffinity(0))[-1]})
    scratch = args.scratch or tempfile.mkdtemp(prefix="daycat-ab.")
    varied = os.path.join(scratch, "varied.txt")
    zeros = os.path.join(scratch, "zeros.txt")
    make_varied_file(varied, 256 << 20)
    with open(zeros, "wb") as f:
        f.write(bytes(64 << 20))
    print(f"{os.cpu_count()} cores, one used; {args.pairs} interleaved pairs "
          f"each; B/A median (spread)")
    cases = [([m] if m else [], varied) for m in
             ["--check", "--summary", "--csv", "--json", "--short", None]]
    cases += [(["--check"], zeros), (["-n", "10"], varied),
              (["--csv", "--kind", "A", "--since", "2026-12-22"], varied)]
    for options, path in cases:
        ratio, low, high, ta, tb = compare(
            [args.a] + options + [path], [args.b] + options + [path],
            args.pairs)
        label = " ".join(options or ["(table)"]) + " " + os.path.basename(path)
        print(f"{label:<48} {ratio:6.3f} ({low:.3f}-{high:.3f})  "
              f"A {ta:.3f} s  B {tb:.3f} s", flush=True)


if __name__ == "__main__":
    main()
