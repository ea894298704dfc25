# SPDX-License-Identifier: MIT
"""One file large enough to be read in several parts gives, on several
threads, exactly the arrays one thread gives."""
import os

import dayfile
from conftest import closing_bytes, mark_bytes

T0 = 1797897600000  # 2026-12-22T00:00:00.000


def test_a_large_damaged_file_read_in_parts_gives_what_one_thread_gives(in_tmp):
    block = b"".join(
        mark_bytes(n, T0 + n, "ABMTX"[n % 5], (n, -n, n << 8, -(n << 16)))
        + (closing_bytes((n,) * 5, T0 + n) if n % 9 == 0 else b"")
        + (b"\0" * (n % 300) if n % 97 == 0 else b"")
        + (b"EOEBON" if n % 211 == 0 else b"")
        for n in range(3000))
    # About 14 MiB: several parts, damage across their cuts wherever they
    # fall, and a record torn at the end.
    with open("big.txt", "wb") as f:
        for i in range(130):
            f.write(block + b"BONjunk"[: i % 8])
        f.write(mark_bytes(1, T0, "A")[:20])
    os.utime("big.txt", (1e9, 1e9))  # the torn record is not waited for
    for source, since in ((["big.txt"], None),
                          (["big.txt", "big.txt"], None),
                          (["big.txt"], "2026-12-22T00:00:01")):
        one = dayfile.read(source, since=since, threads=1)
        many = dayfile.read(source, since=since, threads=3)
        assert len(one.damage) > 0 or since
        for a, b in ((one.marks, many.marks), (one.closings, many.closings),
                     (one.damage, many.damage)):
            assert a.tobytes() == b.tobytes()
