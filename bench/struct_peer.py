#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What engineers write without the dayfile package: a struct loop over a
day file into numpy arrays, with daycat's framing (resynchronising after
damage). The peer that dayfile.read is measured against.

    python3 struct_peer.py FILE
"""
import struct
import sys

import numpy as np

MARK = struct.Struct("<3si q c 4i 3s")
CLOSING = struct.Struct("<3s3s 5i q 3s3s")


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    marks, closings, damage = [], [], []
    pos, run = 0, None
    while pos < len(data):
        if (data[pos:pos + 3] == b"BON" and len(data) - pos >= 35
                and data[pos + 32:pos + 35] == b"EON"
                and data[pos + 15:pos + 16] in (b"A", b"B", b"M", b"T", b"X")):
            _, number, ms, kind, v1, v2, v3, v4, _ = MARK.unpack_from(data, pos)
            marks.append((pos, number, ms, kind, v1, v2, v3, v4))
            step = 35
        elif (data[pos:pos + 6] == b"EOEBOT" and len(data) - pos >= 40
              and data[pos + 34:pos + 40] == b"EOTEOF"):
            _, _, v1, v2, v3, v4, v5, ms, _, _ = CLOSING.unpack_from(data, pos)
            closings.append((pos, ms, v1, v2, v3, v4, v5))
            step = 40
        else:
            if run is None:
                run = pos
            pos += 1
            continue
        if run is not None:
            damage.append((run, pos - run))
            run = None
        pos += step
    if run is not None:
        damage.append((run, pos - run))
    return (np.array(marks, dtype=object), np.array(closings, dtype=object),
            np.array(damage))


if __name__ == "__main__":
    read(sys.argv[1])
