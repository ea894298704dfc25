# SPDX-License-Identifier: MIT
"""Day files for the tests, written by the real libraries through ctypes,
as a Python host would, and by hand for damage."""
import ctypes
import os
import random
import struct

import pytest

K1970 = 2082844800.0  # 1970-01-01 in seconds since 1904


@pytest.fixture(scope="session")
def writers():
    mark = ctypes.CDLL(os.environ["DAYMARK_LIBRARY"])["_Z7Daymarkiiidittttiiii"]
    mark.restype = None
    mark.argtypes = ([ctypes.c_int32] * 3 + [ctypes.c_double, ctypes.c_int32]
                     + [ctypes.c_uint16] * 4 + [ctypes.c_int32] * 4)
    seal = ctypes.CDLL(os.environ["DAYSEAL_LIBRARY"])["_Z7Daysealiiidiiiii"]
    seal.restype = None
    seal.argtypes = [ctypes.c_int32] * 3 + [ctypes.c_double] + [ctypes.c_int32] * 5
    return mark, seal


@pytest.fixture
def in_tmp(tmp_path, monkeypatch):
    """The writers write into the working directory: make it a fresh one."""
    monkeypatch.chdir(tmp_path)
    return tmp_path


def mark_bytes(number, time_ms, kind, values=(0, 0, 0, 0)):
    return (b"BON" + struct.pack("<iq", number, time_ms) + kind.encode()
            + struct.pack("<4i", *values) + b"EON")


def closing_bytes(values, time_ms):
    return b"EOEBOT" + struct.pack("<5iq", *values, time_ms) + b"EOTEOF"


T0 = 1797897600000  # 2026-12-22T00:00:00.000
NO_TIME = -(2**63)


def day_bytes(times, damage_every=0, seed=1):
    """Records at these times (None: no time), a closing record every ninth,
    damage now and then between them: zeros, torn records, tag letters."""
    rand = random.Random(seed)
    out = bytearray()
    for i, t in enumerate(times):
        if damage_every and rand.randrange(damage_every) == 0:
            out += rand.choice([b"\0" * rand.randrange(1, 300),
                                mark_bytes(i, T0, "A")[:20], b"BONEOEBOT",
                                closing_bytes((1, 2, 3, 4, 5), T0)[7:]])
        t = NO_TIME if t is None else t
        out += (closing_bytes((i, -i, 3, 4, 5), t) if i % 9 == 8
                else mark_bytes(i, t, "ABMTX"[i % 5]))
    return bytes(out)


def ascending(count, start=T0, seed=2):
    rand = random.Random(seed)
    times, t = [], start
    for _ in range(count):
        t += rand.randrange(3)  # the same time now and then
        times.append(None if rand.randrange(50) == 0 else t)
    return times


# Files a window is bisected in, or would be, were the clock not stepped
# back; each with a window that crosses what it holds of note.
WINDOW_FILES = {
    "ascending, with damage": (day_bytes(ascending(20000), 7), T0 + 9000),
    "damage at every edge": (day_bytes(ascending(3000), 1), T0 + 1500),
    "a step back in the window": (
        day_bytes(ascending(10000) + ascending(10000, T0 + 9000), 9), T0 + 9990),
    "a step back the file's ends show": (
        day_bytes(ascending(300, T0 + 100000) + ascending(20000), 9), T0 + 15000),
    "begun again before the first": (
        day_bytes(ascending(10000) + ascending(10000, T0 - 50000), 9), T0 + 3000),
    "empty": (b"", T0),
    "one mark": (mark_bytes(1, T0, "A"), T0),
    "one closing": (closing_bytes((1, 2, 3, 4, 5), T0), T0),
    "damage only": (b"\0" * 10000 + b"BON", T0),
}


def windows_around(middle):
    """Windows [low, high] before, after and around every time, and at
    `middle`."""
    return [(T0 - 10**6, T0 - 1), (T0 - 100, T0), (T0 + 10**9, T0 + 2 * 10**9),
            (middle, middle), (middle - 30, middle + 30), (middle, T0 + 10**9),
            (T0 - 10**6, middle), (T0 - 10**6, T0 + 10**9)]
