# SPDX-License-Identifier: MIT
"""The SQLite extension, through Debian's sqlite3 module and the sqlite3
command, on files the libraries wrote and on damaged ones."""
import csv
import io
import os
import shutil
import sqlite3
import subprocess
import threading

import pytest

from conftest import K1970, closing_bytes, mark_bytes

EXTENSION = os.environ.get("DAYFILE_SQLITE", "")
pytestmark = pytest.mark.skipif(not EXTENSION, reason="the extension is not built")

FIXTURES = os.path.join(os.path.dirname(__file__), "..", "fixtures")
T0 = 1797897600000  # 2026-12-22T00:00:00.000
NO_TIME = -(2**63)


def connect(path=":memory:"):
    db = sqlite3.connect(path)
    db.enable_load_extension(True)
    db.load_extension(EXTENSION)
    return db


@pytest.fixture
def days(in_tmp, writers):
    """A folder of two days: one from the libraries, times ascending, with
    damage; one whose clock steps back."""
    mark, seal = writers
    os.mkdir("days")
    os.chdir("days")
    for i in range(3000):
        t = K1970 + T0 / 1000 + i * 0.25
        if i % 10 == 9:
            seal(2026, 12, 22, t, i, -i, 3, 4, 5)
        else:
            mark(2026, 12, 22, t, i, *[int(i % 5 == k) for k in range(4)],
                 i, -i, 10, 13)
        if i == 1500:
            with open("261222.txt", "ab") as f:
                f.write(b"junk")
    mark(2026, 12, 22, float("nan"), 99, 1, 0, 0, 0, 0, 0, 0, 0)
    stepped = b"".join(mark_bytes(i, T0 + 86400000 + (i % 7) * 1000 - i * 3,
                                  "ABMTX"[i % 5]) for i in range(500))
    with open("261223.txt", "wb") as f:
        f.write(stepped + closing_bytes((1, 2, 3, 4, 5), NO_TIME) + b"BO")
    os.chdir("..")
    return in_tmp / "days"


def daycat_rows(*paths):
    out = subprocess.run([os.environ["DAYCAT"], "--csv", *paths],
                         capture_output=True, check=False).stdout.decode()
    return list(csv.DictReader(io.StringIO(out)))


def time_or_null(text):
    """daycat's time_ms as SQL has it: the no-time value is NULL."""
    return None if int(text) == NO_TIME else int(text)


def test_every_column_equals_daycat_csv(days):
    if not os.environ.get("DAYCAT"):
        pytest.skip("daycat is not built")
    db = connect()
    rows = daycat_rows("days")
    expected = {"mark": [], "closing": [], "damage": []}
    for r in rows:
        offset = int(r["offset"])
        if r["record"] == "mark":
            expected["mark"].append(
                (r["file"], offset, int(r["number"]), time_or_null(r["time_ms"]),
                 r["time"] or None, r["kind"],
                 *[int(r[f"value{k}"]) for k in range(1, 5)]))
        elif r["record"] == "closing":
            expected["closing"].append(
                (r["file"], offset, time_or_null(r["time_ms"]), r["time"] or None,
                 *[int(r[f"value{k}"]) for k in range(1, 6)]))
        else:
            expected["damage"].append(
                (r["file"], offset, int(r["length"]), int(r["record"] == "incomplete")))
    assert db.execute("select * from dayfile_marks('days')").fetchall() == expected["mark"]
    assert db.execute("select * from dayfile_closings('days')").fetchall() == expected["closing"]
    assert db.execute("select * from dayfile_damage('days')").fetchall() == expected["damage"]
    types = db.execute("select typeof(offset), typeof(time_ms), typeof(kind), "
                       "typeof(value1) from dayfile_marks('days') limit 1").fetchone()
    assert types == ("integer", "integer", "text", "integer")
    assert db.execute("select count(*) from dayfile_marks('days') "
                      "where time_ms is null").fetchone() == (1,)


# Each WHERE clause, with pushdown, must give what SQLite finds scanning a
# plain copy of the same rows.
WHERE = [
    "time_ms >= {t0} + 100000 and time_ms < {t0} + 200000",
    "time_ms between {t0} + 250 and {t0} + 1000",
    "time_ms = {t0} + 500",
    "time_ms > {t0} + 86400000",
    "time_ms <= {t0}",
    "time_ms > NULL",
    "time_ms < 'text'",
    "time_ms >= '{t0}'",
    "time_ms > {t0} + 0.5",
    "time_ms < 1e300",
    "time_ms > -9223372036854775808",
    "time_ms < -9223372036854775808",
    "time_ms > 9223372036854775807",
    "time_ms <= 9223372036854775807",
    "kind = 'A'",
    "kind in ('B', 'X', 'nope', 7)",
    "kind = 'a' collate nocase",
    "kind = 'A' and time_ms >= {t0} + 300000",
]


@pytest.mark.parametrize("where", WHERE)
@pytest.mark.parametrize("table", ["dayfile_marks", "dayfile_closings"])
def test_pushdown_answers_as_a_scan_would(days, where, table):
    db = connect()
    if "kind" in where and table == "dayfile_closings":
        pytest.skip("closing records have no kind")
    clause = where.format(t0=T0)
    db.execute(f"create temp table plain as select * from {table}('days')")
    ours = db.execute(f"select * from {table}('days') where {clause}").fetchall()
    theirs = db.execute(f"select * from plain where {clause}").fetchall()
    assert ours == theirs
    for file in ("days/261222.txt", "days/261223.txt"):
        ours = db.execute(f"select * from {table}(?) where {clause}", (file,)).fetchall()
        assert ours == [r for r in theirs if r[0] == file]


def test_query_plans_show_each_pushdown(days):
    db = connect()
    plan = " ".join(row[-1] for row in db.execute(
        "explain query plan select * from dayfile_marks('days') "
        "where time_ms between 1 and 2 and kind in ('A', 'B')"))
    assert "source kind IN time_ms>= time_ms<=" in plan
    plan = " ".join(row[-1] for row in db.execute(
        "explain query plan select * from dayfile_marks('days') where kind = 'A'"))
    assert "source kind=" in plan


def test_joins_of_two_sources(days):
    db = connect()
    count = db.execute(
        "select count(*) from dayfile_marks('days/261222.txt') a "
        "join dayfile_marks('days/261223.txt') b on a.number = b.number").fetchone()
    # Numbers 0 to 499 of the first day's marks (not the closings' every
    # tenth), and its mark without a time, numbered 99.
    assert count == (451,)


@pytest.mark.parametrize("query, message", [
    ("select * from dayfile_marks", "dayfile_marks: needs a source"),
    ("select * from dayfile_marks(NULL)", "not NULL"),
    ("select * from dayfile_closings(3)", "not a number"),
    ("select * from dayfile_damage('missing.txt')",
     "dayfile_damage: missing.txt: No such file or directory"),
    ("create virtual table t using dayfile_marks('x')", "not for CREATE VIRTUAL TABLE"),
])
def test_errors_are_said_in_sqlites_own_way(in_tmp, query, message):
    db = connect()
    with pytest.raises(sqlite3.Error) as raised:
        db.execute(query).fetchall()
    assert message in str(raised.value)


def test_a_file_cut_short_during_a_scan_is_an_error(in_tmp):
    with open("big.txt", "wb") as f:
        f.write(b"".join(mark_bytes(i, i, "A") for i in range(100000)))
    db = connect()
    cursor = db.execute("select * from dayfile_marks('big.txt')")
    assert len(cursor.fetchmany(10)) == 10
    os.truncate("big.txt", 35 * 5000)
    with pytest.raises(sqlite3.OperationalError) as raised:
        cursor.fetchall()
    assert "big.txt: shrank while being read" in str(raised.value)
    assert db.execute("select count(*) from dayfile_marks('big.txt')").fetchone() == (5000,)


def test_a_database_files_views_cannot_read_files(in_tmp):
    (in_tmp / "d.txt").write_bytes(mark_bytes(1, 1, "A"))
    db = connect("untrusted.db")
    db.execute("create view v as select * from dayfile_marks('d.txt')")
    db.commit()
    db.close()
    db = connect("untrusted.db")
    with pytest.raises(sqlite3.Error) as raised:
        db.execute("select * from v").fetchall()
    assert "unsafe use of virtual table" in str(raised.value)
    db.execute("create temp view t as select * from dayfile_marks('d.txt')")
    assert db.execute("select number from t").fetchall() == [(1,)]


@pytest.mark.skipif("tsan.so" in os.environ.get("LD_PRELOAD", ""),
                    reason="ThreadSanitizer cannot start the threads of an "
                           "interpreter not built for it")
def test_connections_in_threads_at_once(days):
    expected = connect().execute(
        "select kind, count(*) from dayfile_marks('days') group by kind").fetchall()
    results = [None] * 4

    def run(i):
        db = connect()
        results[i] = db.execute(
            "select kind, count(*) from dayfile_marks('days') group by kind").fetchall()

    threads = [threading.Thread(target=run, args=(i,)) for i in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [expected] * 4


def test_the_package_tells_where_the_extension_is():
    import dayfile
    assert os.path.samefile(dayfile.sqlite_extension(), EXTENSION)


@pytest.mark.skipif(shutil.which("sqlite3") is None, reason="no sqlite3 command")
def test_the_sqlite3_command_loads_it(in_tmp):
    shutil.copy(os.path.join(FIXTURES, "damaged.txt"), "damaged.txt")
    out = subprocess.run(
        ["sqlite3", ":memory:", f".load {EXTENSION}",
         "select kind, count(*), sum(value1) from dayfile_marks('damaged.txt') "
         "group by kind;",
         "select offset, length, incomplete from dayfile_damage('damaged.txt');"],
        capture_output=True, check=True).stdout.decode()
    assert out == ("A|1|10\nB|1|1\nT|1|0\nX|1|2147483647\n"
                   "35|6|0\n111|25|0\n176|64|0\n275|20|1\n")
