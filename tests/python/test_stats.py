# SPDX-License-Identifier: MIT
"""dayfile.stats, SQL's dayfile_stats and daycat --stats give the rows of
pandas' groupby of the records dayfile.read gives, and the same damage,
for every width, on a three-host tree and the damaged fixture."""
import csv
import datetime
import io
import os
import shutil
import sqlite3
import subprocess

import numpy as np
import pandas as pd
import pytest

import dayfile
import dayfile.dask
from conftest import closing_bytes, mark_bytes

EXTENSION = os.environ.get("DAYFILE_SQLITE", "")
FIXTURES = os.path.join(os.path.dirname(__file__), "..", "fixtures")
T0 = 1797897600000  # 2026-12-22T00:00:00.000
DAY = 86400000
NO_TIME = -(2**63)
KEYS = ["host", "bucket_ms", "record", "kind"]
VALUES = (["count"] + [f"{w}_value{i}" for w in ("sum", "min", "max")
                       for i in range(1, 6)]
          + ["first_time_ms", "last_time_ms"])
DAMAGE = ["damage_runs", "damage_bytes"]


@pytest.fixture
def tree(in_tmp):
    """Three hosts of two day files each: both record types, values at the
    32-bit extremes, times before 1970 on one host, records of no time, and
    damage between records and at the ends."""
    rng = np.random.default_rng(7)
    for h, (host, start) in enumerate([("alpha", T0 - DAY), ("beta", T0),
                                       ("gamma", -DAY)]):
        os.mkdir(host)
        for d, name in enumerate(["261221.txt", "261222.txt"]):
            parts, t = [], start + d * DAY
            for i in range(4000):
                t += int(rng.integers(-2000, 60000))
                time = NO_TIME if i % 97 == 5 else t
                values = [int(v) for v in rng.choice(
                    [2**31 - 1, -2**31, 0, -1, 123456789], size=5)]
                if i % 211 == 3:
                    parts.append(b"\0" * int(rng.integers(1, 60)))
                if i % 7 == 0:
                    parts.append(closing_bytes(values, time))
                else:
                    parts.append(mark_bytes(i, time, "ABMTX"[i % 5],
                                            values[:4]))
            parts.append(b"BON\x01")
            with open(os.path.join(host, name), "wb") as f:
                f.write(b"".join(parts))
    shutil.copy(os.path.join(FIXTURES, "damaged.txt"), "alpha/damaged.txt")
    return ["alpha/261221.txt", "alpha/261222.txt", "alpha/damaged.txt",
            "beta", "gamma"]


def grouped(files, every_ms):
    """What the record rows must be: pandas' groupby of the records read."""
    frames = []
    for source in files:
        day = dayfile.read(source, threads=1)
        marks, closings = day.to_pandas()
        for table, frame in (("mark", marks), ("closing", closings)):
            frame = frame.copy()
            frame["host"] = [os.path.basename(os.path.dirname(
                os.path.abspath(f))) for f in frame["file"].astype(str)]
            frame["record"] = table
            if table == "closing":
                frame["kind"] = None
            frames.append(frame)
    rows = pd.concat([f.astype({"kind": object}) for f in frames],
                     ignore_index=True)
    t = rows["time_ms"]
    timed = t != NO_TIME
    rows["bucket_ms"] = np.where(
        timed, t // every_ms * every_ms if every_ms else NO_TIME, NO_TIME)
    rows["kind"] = rows["kind"].fillna("")
    rows["timed_ms"] = t.where(timed)
    agg = {"count": ("time_ms", "size"),
           "first_time_ms": ("timed_ms", "min"),
           "last_time_ms": ("timed_ms", "max")}
    for i in range(1, 6):
        for what in ("sum", "min", "max"):
            agg[f"{what}_value{i}"] = (f"value{i}", what)
    # Sums of a few thousand 32-bit values are exact in float64 too.
    out = rows.groupby(KEYS, dropna=False).agg(**agg).reset_index()
    out.loc[out["record"] == "mark", "sum_value5"] = None
    return normal(out)


def normal(frame):
    """Rows as comparable tuples: missing values None, numbers Python ints."""
    def cell(v):
        if v is None or v is pd.NA or (isinstance(v, float) and np.isnan(v)):
            return None
        if isinstance(v, (int, np.integer, float, np.floating)):
            return int(v)
        return str(v)
    frame = frame.copy()
    frame["bucket_ms"] = [None if pd.isna(b) or b == NO_TIME else int(b)
                          for b in frame["bucket_ms"]]
    frame["kind"] = [None if pd.isna(k) or k == "" else k
                     for k in frame["kind"]]
    return sorted((tuple(cell(v) for v in row) for row in
                   frame[KEYS + VALUES].itertuples(index=False)), key=order)


def order(row):
    """Rows sort with missing values among them."""
    return [(v is None, type(v).__name__, 0 if v is None else v) for v in row]


def records(frame):
    return frame[frame["record"] != "damage"]


def damage_of(frame):
    kept = frame[frame["record"] == "damage"]
    return sorted(((str(h), None if b is None or pd.isna(b) else int(b),
                    int(r), int(n))
                   for h, b, r, n in kept[["host", "bucket_ms"] + DAMAGE]
                   .itertuples(index=False)), key=order)


def from_sql(source, every_ms):
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(EXTENSION)
    rows = db.execute("SELECT * FROM dayfile_stats(?, ?)",
                      (source, every_ms))
    names = [d[0] for d in rows.description]
    return pd.DataFrame(rows.fetchall(), columns=names, dtype=object)


def from_daycat(files, every):
    args = [os.environ["DAYCAT"], "--stats", "--csv"]
    if every:
        args += ["--every", every]
    out = subprocess.run(args + files, capture_output=True, check=True)
    frame = pd.DataFrame(list(csv.DictReader(
        io.StringIO(out.stdout.decode()))), dtype=object)
    for name in ["bucket_ms"] + VALUES + DAMAGE:
        frame[name] = [None if v == "" else int(v) for v in frame[name]]
    frame["kind"] = [None if k == "" else k for k in frame["kind"]]
    return frame


WIDTHS = [(None, 0), ("1ms", 1), ("10s", 10000), ("1m", 60000),
          ("10m", 600000), ("1h", 3600000), ("1d", DAY)]


@pytest.mark.parametrize("every,every_ms", WIDTHS)
def test_every_front_end_equals_pandas_groupby(tree, every, every_ms):
    # One host's files, read whole and in parts; then the three hosts.
    expected = grouped(tree[:3], every_ms)
    for threads in (1, 4):
        got = dayfile.stats(tree[:3], every=every, threads=threads)
        assert normal(records(got)) == expected
    whole = dayfile.stats(tree, every=every)
    assert normal(records(whole)) == grouped(tree, every_ms)
    # The same rows, damage too, from every front end.
    daycat = from_daycat(tree, every)
    assert normal(records(daycat)) == normal(records(whole))
    assert damage_of(daycat) == damage_of(whole)
    if EXTENSION:
        sql = from_sql("*/*.txt", every_ms)
        assert normal(records(sql)) == normal(records(whole))
        assert damage_of(sql) == damage_of(whole)


@pytest.mark.skipif(not EXTENSION, reason="the extension is not built")
@pytest.mark.parametrize("where", [
    "bucket_ms >= {t}", "bucket_ms > {t}", "bucket_ms < {t}",
    "bucket_ms <= {t}", "bucket_ms = {t}", "bucket_ms BETWEEN {t} AND {u}",
    "bucket_ms >= {t} + 0.5", "bucket_ms < NULL", "kind = 'T'",
    "kind IN ('A', 'X') AND bucket_ms > {t}", "record = 'damage'"])
def test_pushdown_answers_as_the_whole_read(tree, where):
    # A unary + keeps a constraint from the table: SQLite checks it alone.
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(EXTENSION)
    clause = where.format(t=T0 - 3 * 3600000, u=T0 + 5 * 3600000)
    plain = (clause.replace("bucket_ms", "+bucket_ms")
             .replace("kind", "+kind"))
    query = "SELECT * FROM dayfile_stats('*/*.txt', 3600000) WHERE "
    pushed = db.execute(query + clause).fetchall()
    assert pushed == db.execute(query + plain).fetchall()
    if "bucket_ms" in where:
        plan = " ".join(str(r) for r in db.execute(
            "EXPLAIN QUERY PLAN " + query + clause).fetchall())
        assert "bucket_ms" in plan


@pytest.mark.skipif(not EXTENSION, reason="the extension is not built")
def test_a_width_another_table_gives_is_the_width(tree):
    """every_ms known only as a join runs: the plan waits for it, rather
    than read the rows of no width."""
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(EXTENSION)
    joined = ("WITH w(e) AS (VALUES (3600000)) SELECT s.* FROM w, "
              "dayfile_stats('*/*.txt', w.e) s WHERE s.kind = 'A'")
    given = db.execute("SELECT * FROM dayfile_stats('*/*.txt', 3600000) "
                       "WHERE kind = 'A'").fetchall()
    assert len(given) > 1
    assert db.execute(joined).fetchall() == given
    plan = " ".join(str(r) for r in db.execute(
        "EXPLAIN QUERY PLAN " + joined).fetchall())
    assert "source kind= every_ms" in plan


def test_dask_partitions_are_each_files_stats(tree):
    frame = dayfile.dask.stats(tree[3:], every="1h").compute()
    expected = pd.concat([dayfile.stats(f, every="1h") for f in
                          dayfile.dask.day_files(tree[3:])])
    assert normal(frame) == normal(expected)
    assert list(frame["host"].cat.categories) == ["beta", "gamma"]


def test_the_frame_has_a_bucket_index_and_categoricals(tree):
    frame = dayfile.stats("gamma", every="1d", since="1969-12-31",
                          until="1970-01-01T12:00")
    assert frame.index.name == "bucket"
    assert frame.index.dtype == "datetime64[ns]"
    assert set(frame.index) <= {pd.Timestamp("1969-12-31"),
                                pd.Timestamp("1970-01-01")}
    assert frame["kind"].dtype == "category"
    assert list(frame["kind"].cat.categories) == list("ABMTX")
    assert set(frame["host"]) == {"gamma"}
    merged = dayfile.stats(["beta", "gamma"], every=None, by="kind")
    assert merged["host"].isna().all()
    assert len(records(merged)) == 6  # five kinds and the closings


@pytest.mark.parametrize("every,error", [
    ("1x", ValueError), (0, ValueError), (-5, ValueError), (1.5, TypeError),
    ("", ValueError), (np.timedelta64("NaT"), ValueError),
    (np.timedelta64(1000500, "ns"), ValueError),
    (pd.Timedelta("1ms 500ns"), ValueError),
    (datetime.timedelta(microseconds=1500), ValueError)])
def test_a_width_that_is_none_is_refused(tree, every, error):
    with pytest.raises(error):
        dayfile.stats("beta", every=every)


@pytest.mark.parametrize("every", [
    datetime.timedelta(minutes=10), np.timedelta64(10, "m"),
    np.timedelta64(600000000000, "ns"), pd.Timedelta("10min"), 600000])
def test_a_width_as_a_timedelta_is_the_width_as_text(tree, every):
    pd.testing.assert_frame_equal(dayfile.stats("beta", every=every),
                                  dayfile.stats("beta", every="10m"))


def test_bounds_are_read_on_the_clock_given(tree):
    # An instant ("@seconds") is a stored time by the clock's zone: each
    # clock keeps what read() keeps with it, and the two keep different
    # records.
    since, until = f"@{T0 // 1000 + 3 * 3600}", f"@{T0 // 1000 + 20 * 3600}"
    counts = []
    for clock in ("utc", "Asia/Tokyo"):
        day = dayfile.read("beta", since=since, until=until, clock=clock)
        frame = dayfile.stats("beta", every="1h", since=since, until=until,
                              clock=clock)
        counts.append(int(records(frame)["count"].sum()))
        assert counts[-1] == len(day.marks) + len(day.closings)
    assert counts[0] != counts[1]
    with pytest.raises(ValueError):
        dayfile.stats("beta", since="today", clock="Not/AZone")


def test_a_missing_source_raises_with_its_path(in_tmp):
    with pytest.raises(FileNotFoundError) as raised:
        dayfile.stats("nothere.txt")
    assert raised.value.filename == "nothere.txt"
