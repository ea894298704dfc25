#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the pictures under docs/ from real runs: the sample host's day
file from the run the README shows (sample-day.png), and thirty days that the libraries wrote as a busy
host would (plot-30-days.png, with a panel of value1).

    PYTHONPATH=build/python /usr/bin/python3 docs/make_pictures.py build [OUT_DIR]
"""
import ctypes
import os
import random
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")

import dayfile  # noqa: E402

K1970 = 2082844800.0  # 1970-01-01 in the writers' seconds since 1904
DAY_S = 86400


def writers(build):
    mark = ctypes.CDLL(os.path.join(build, "daymark", "libdaymark.so"))[
        "_Z7Daymarkiiidittttiiii"]
    mark.restype = None
    mark.argtypes = ([ctypes.c_int32] * 3 + [ctypes.c_double, ctypes.c_int32]
                     + [ctypes.c_uint16] * 4 + [ctypes.c_int32] * 4)
    seal = ctypes.CDLL(os.path.join(build, "dayseal", "libdayseal.so"))[
        "_Z7Daysealiiidiiiii"]
    seal.restype = None
    seal.argtypes = [ctypes.c_int32] * 3 + [ctypes.c_double] + [ctypes.c_int32] * 5
    return mark, seal


def thirty_days(build, folder):
    """Each day: marks through the working hours, busier at midday, a
    closing record at each shift's end; one day cut short by a crash."""
    import datetime
    mark, seal = writers(build)
    rng = random.Random(22)
    first = datetime.date(2026, 11, 23)
    os.chdir(folder)
    for d in range(30):
        day = first + datetime.timedelta(days=d)
        midnight = K1970 + (day - datetime.date(1970, 1, 1)).days * DAY_S
        busy = 0.6 if day.weekday() >= 5 else 1.0
        for n in range(int(rng.gauss(2000, 150) * busy)):
            hour = min(max(rng.gauss(13, 3), 6), 21.9)
            flags = [0, 0, 0, 0]
            flags[rng.choices(range(4), weights=(50, 25, 15, 10))[0]] = 1
            value = int(rng.gauss(400 + 40 * d, 60))
            mark(day.year, day.month, day.day, midnight + hour * 3600, n,
                 *flags, value, 0, 0, 0)
        for shift_end in (14, 22):
            seal(day.year, day.month, day.day, midnight + shift_end * 3600,
                 d, shift_end, 0, 0, 0)
        if d == 11:
            with open(f"{day:%y%m%d}.txt", "ab") as f:
                f.write(b"BON\x07\x00")  # a record the crash cut short


def main():
    build = os.path.abspath(sys.argv[1])
    out = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else
                          os.path.dirname(os.path.abspath(__file__)))
    with tempfile.TemporaryDirectory() as scratch:
        sample = os.path.join(scratch, "sample")
        os.mkdir(sample)
        # The run the README shows: the same time, the same day.
        subprocess.run([os.path.join(build, "examples", "daymark-sample"),
                        "--at", "1797907912", sample], check=True,
                       stdout=subprocess.DEVNULL, env=dict(os.environ, TZ="UTC"))
        ax = dayfile.plot(dayfile.read(sample))
        ax.figure.savefig(os.path.join(out, "sample-day.png"), dpi=100)

        month = os.path.join(scratch, "month")
        os.mkdir(month)
        thirty_days(build, month)
        ax = dayfile.plot(dayfile.read(month), value="value1")
        ax.figure.savefig(os.path.join(out, "plot-30-days.png"), dpi=100)


if __name__ == "__main__":
    main()
