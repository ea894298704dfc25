# SPDX-License-Identifier: MIT
"""Day files for the tests, written by the real libraries through ctypes,
as a Python host would, and by hand for damage."""
import ctypes
import os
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
