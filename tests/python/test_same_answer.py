# SPDX-License-Identifier: MIT
"""A time window keeps the same damage in every front end: each daycat mode,
the package's arrays, frames, plot and dask partitions, and SQL."""
import csv
import io
import json
import os
import re
import sqlite3
import subprocess

import numpy as np
import pytest

import dayfile
from conftest import mark_bytes

try:
    import dayfile.dask as dask_frames
except ImportError:  # dask is not installed
    dask_frames = None

DAYCAT = os.environ.get("DAYCAT", "")
EXTENSION = os.environ.get("DAYFILE_SQLITE", "")
FIXTURE = os.path.join(os.path.dirname(__file__), "..", "fixtures", "damaged.txt")
NO_TIME = -(2**63)
T0 = 1797897600000  # 2026-12-22T00:00:00.000
HOUR = 3600000
YEAR_1 = -62167219200001  # -0001-12-31T23:59:59.999

# The fixture's runs, by offset: the times of the records either side (a
# record with no time and a file's ends are unbounded on their side).
RUNS = {35: (T0, T0 + 250), 111: (NO_TIME, T0 + 2 * HOUR),
        176: (T0 + 2 * HOUR, YEAR_1), 275: (YEAR_1, NO_TIME)}

# since, until (as daycat and the package take them, and in ms), the runs
# the window keeps.
WINDOWS = [
    (None, None, [35, 111, 176, 275]),
    (None, ("2026-12-22", T0), [111, 176, 275]),  # ends where the first begins
    (None, ("2026-12-22T00:00:00.001", T0 + 1), [35, 111, 176, 275]),
    (("2026-12-22T00:00:00.100", T0 + 100), ("2026-12-22T00:00:00.200", T0 + 200),
     [35, 111, 176, 275]),
    (("2026-12-22T00:00:00.250", T0 + 250), ("2026-12-22T01", T0 + HOUR),
     [35, 111, 176, 275]),  # begins where the first ends
    (("2026-12-22T00:00:00.251", T0 + 251), ("2026-12-22T01", T0 + HOUR),
     [111, 176, 275]),
    (("2026-12-22T02", T0 + 2 * HOUR), ("2026-12-22T02:00:00.001", T0 + 2 * HOUR + 1),
     [111, 176, 275]),
    (("2026-12-22T03", T0 + 3 * HOUR), None, [275]),  # after every record
    (None, ("0001-01-01", -62135596800000), [111, 176, 275]),  # before the first
]


def text(bound):
    return None if bound is None else bound[0]


def ms(bound, unbounded):
    return unbounded if bound is None else bound[1]


def daycat(*args):
    return subprocess.run([DAYCAT, *args], capture_output=True, text=True)


def kept_by_daycat(since, until):
    """The runs each mode of daycat shows, by mode."""
    window = ([] if since is None else ["--since", text(since)]) + \
             ([] if until is None else ["--until", text(until)])
    damaged = r"(?:unrecognised|incomplete)"
    found = {}
    for mode in ("table", "csv", "tsv", "json", "short", "check", "last", "kinds"):
        options = {"table": [], "csv": ["--csv"], "tsv": ["--tsv"],
                   "json": ["--json"], "short": ["--short"], "check": ["--check"],
                   "last": ["--csv", "-n", "100"],
                   "kinds": ["--csv", "--kind", "A,B,M,T,X"]}[mode]
        run = daycat(*options, *window, FIXTURE)
        assert run.returncode == (1 if mode == "check" and found["csv"] else 0), run
        if mode in ("csv", "last", "kinds", "tsv"):
            rows = csv.DictReader(io.StringIO(run.stdout),
                                  delimiter="\t" if mode == "tsv" else ",")
            offsets = [int(r["offset"]) for r in rows if re.fullmatch(damaged, r["record"])]
        elif mode == "json":
            rows = [json.loads(line) for line in run.stdout.splitlines()]
            offsets = [r["offset"] for r in rows if re.fullmatch(damaged, r["record"])]
        elif mode == "table":
            offsets = [int(m) for m in re.findall(rf"^\s+(\d+)\s+{damaged}", run.stdout, re.M)]
        elif mode == "short":
            offsets = [int(m) for m in re.findall(rf":(\d+) {damaged}", run.stdout)]
        else:
            offsets = [int(m) for m in re.findall(r": offset (\d+): ", run.stderr)]
        found[mode] = offsets
    summary = daycat("--summary", *window, FIXTURE).stdout
    found["summary"] = sum(int(n) for n in re.findall(
        r"(?:unrecognised|incomplete) bytes: +(\d+)", summary))
    return found


LENGTHS = {35: 6, 111: 25, 176: 64, 275: 20}


@pytest.mark.skipif(not DAYCAT, reason="daycat is not built")
@pytest.mark.parametrize("since, until, kept", WINDOWS)
def test_every_front_end_keeps_the_same_damage(since, until, kept):
    shown = kept_by_daycat(since, until)
    summary = shown.pop("summary")
    assert shown == {mode: kept for mode in shown}
    assert summary == sum(LENGTHS[o] for o in kept)

    day = dayfile.read(FIXTURE, since=text(since), until=text(until))
    assert day.damage["offset"].tolist() == kept
    assert [(b, a) for b, a in zip(day.damage["time_before_ms"].tolist(),
                                   day.damage["time_after_ms"].tolist())] == \
        [RUNS[o] for o in kept]
    frame = day.damage_frame()
    assert frame["offset"].tolist() == kept
    assert frame["time_before_ms"].tolist() == [RUNS[o][0] for o in kept]
    # As datetimes, NaT where there is no time and where pandas has none.
    after = frame["time_after"].tolist()
    assert [None if t is None or t != t else t.value // 10**6 for t in after] == \
        [None if RUNS[o][1] in (NO_TIME, YEAR_1) else RUNS[o][1] for o in kept]

    import matplotlib
    matplotlib.use("Agg")
    title = dayfile.plot(day).get_title()
    runs = f"{len(kept)} damaged run{'' if len(kept) == 1 else 's'}"
    assert re.search(rf"(^|; ){runs}\b", title.splitlines()[-1]), title

    if dask_frames:
        partitions = dask_frames.damage(FIXTURE, since=text(since), until=text(until))
        assert partitions.compute()["offset"].tolist() == kept

    if EXTENSION:
        db = sqlite3.connect(":memory:")
        db.enable_load_extension(True)
        db.load_extension(EXTENSION)
        # The span from the earlier of the two times to the later, each
        # side unbounded where its time is NULL.
        rows = db.execute(
            """SELECT offset, time_before_ms, time_after_ms FROM dayfile_damage(?)
               WHERE (time_before_ms IS NULL
                      OR min(time_before_ms, coalesce(time_after_ms, time_before_ms)) < ?)
                 AND (time_after_ms IS NULL
                      OR max(time_after_ms, coalesce(time_before_ms, time_after_ms)) >= ?)""",
            (FIXTURE, ms(until, 2**63 - 1), ms(since, -(2**63) + 1))).fetchall()
        assert rows == [(o, *[None if t == NO_TIME else t for t in RUNS[o]])
                        for o in kept]


def test_damage_beside_a_record_with_no_time_is_kept_far_from_it(tmp_path):
    # The run's span reaches past every window through the record with no
    # time: a read that finds the window by bisection would never see it.
    path = tmp_path / "261222.txt"
    path.write_bytes(b"junk" + mark_bytes(1, NO_TIME, "A") + b"".join(
        mark_bytes(i, 1000 * i, "A") for i in range(2, 50000)))
    day = dayfile.read(str(path), since=np.datetime64(40000, "s"),
                       until=np.datetime64(40001, "s"))
    assert (len(day.marks), list(day.damage["offset"])) == (1, [0])
    if DAYCAT:
        shown = daycat("--csv", "--no-header", "--since", "@40000",
                       "--until", "@40001", str(path)).stdout
        assert [line.split(",")[2] for line in shown.splitlines()] == [
            "unrecognised", "mark"]
