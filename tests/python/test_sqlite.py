# SPDX-License-Identifier: MIT
"""The SQLite extension, through Debian's sqlite3 module and the sqlite3
command, on files the libraries wrote and on damaged ones."""
import csv
import io
import os
import shutil
import socket
import sqlite3
import subprocess
import threading

import pytest

from conftest import (K1970, WINDOW_FILES, closing_bytes, mark_bytes,
                      windows_around)

EXTENSION = os.environ.get("DAYFILE_SQLITE", "")
pytestmark = pytest.mark.skipif(not EXTENSION, reason="the extension is not built")
needs_threads = pytest.mark.skipif(
    "tsan.so" in os.environ.get("LD_PRELOAD", ""),
    reason="ThreadSanitizer cannot start the threads of an interpreter not built for it")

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
    out = subprocess.run([os.environ["DAYCAT"], "--csv", "--host", *paths],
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
    for i, r in enumerate(rows):
        offset = int(r["offset"])
        if r["record"] == "mark":
            expected["mark"].append(
                (r["file"], offset, int(r["number"]), time_or_null(r["time_ms"]),
                 r["time"] or None, r["kind"],
                 *[int(r[f"value{k}"]) for k in range(1, 5)], r["host"]))
        elif r["record"] == "closing":
            expected["closing"].append(
                (r["file"], offset, time_or_null(r["time_ms"]), r["time"] or None,
                 *[int(r[f"value{k}"]) for k in range(1, 6)], r["host"]))
        else:
            # The times of the records either side of it in its file.
            near = [[time_or_null(n["time_ms"]) for n in side
                     if n["file"] == r["file"] and n["record"] in ("mark", "closing")][:1]
                    for side in (reversed(rows[:i]), rows[i + 1:])]
            expected["damage"].append(
                (r["file"], offset, int(r["length"]), int(r["record"] == "incomplete"),
                 *[n[0] if n else None for n in near], r["host"]))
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
    "time_ms >= {t0} + 1.5 and time_ms <= {t0} + 750.5",
    "time_ms < -0.5",
    "time_ms = {t0} + 500.0",
    "time_ms = {t0} + 0.5",
    "time_ms > -1e300",
    # Each side of an OR is planned alone, without the source.
    "kind = 'A' or kind = 'T'",
    "time_ms < {t0} + 1000 or time_ms > {t0} + 86400000",
    "(kind = 'A' or kind = 'T') and offset > 0",
    "kind = 'A' or time_ms >= {t0} + 300000",
    "kind = 'B' or offset > 100 and time_ms < {t0} + 500",
    "time_ms is null or time_ms = {t0} + 250",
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


# A window on damage is a lower bound on the record after it and an upper
# one on the record before it: pushed down, it answers as a scan would.
DAMAGE_WHERE = [
    "time_after_ms >= {t0} + 300000",
    "time_after_ms > {t0} + 300000 and time_before_ms < {t0} + 600000",
    "time_after_ms = {t0} + 375250",
    "time_before_ms = {t0} + 375000",
    "time_before_ms <= {t0} and time_after_ms >= {t0}",
    "time_before_ms < {t0} + 86400000 or time_after_ms is null",
    "time_after_ms > 9223372036854775807",
    "time_before_ms < -9223372036854775808",
    "time_after_ms >= NULL",
    "time_before_ms = {t0} + 0.5",
]


@pytest.mark.parametrize("where", DAMAGE_WHERE)
def test_pushdown_on_damage_answers_as_a_scan_would(days, where):
    db = connect()
    clause = where.format(t0=T0)
    db.execute("create temp table plain as select * from dayfile_damage('days')")
    ours = db.execute(f"select * from dayfile_damage('days') where {clause}").fetchall()
    theirs = db.execute(f"select * from plain where {clause}").fetchall()
    assert ours == theirs
@pytest.mark.parametrize("name", WINDOW_FILES)
def test_a_window_answers_as_a_scan_would_on_a_cold_connection(in_tmp, name):
    data, middle = WINDOW_FILES[name]
    (in_tmp / "d.txt").write_bytes(data)
    windows = [(NO_TIME + 1, T0 - 1)] + windows_around(middle)
    for table in ("dayfile_marks", "dayfile_closings"):
        plain = connect()
        plain.execute(f"create temp table plain as select * from {table}('d.txt')")
        warm = connect()
        for low, high in windows:
            clause = f"where time_ms >= {low} and time_ms <= {high}"
            theirs = plain.execute(f"select * from plain {clause}").fetchall()
            query = f"select * from {table}('d.txt') {clause}"
            assert connect().execute(query).fetchall() == theirs, (low, high)
            assert warm.execute(query).fetchall() == theirs, (low, high)
            since = f"select * from {table}('d.txt') where time_ms >= {low}"
            assert connect().execute(since).fetchall() == plain.execute(
                f"select * from plain where time_ms >= {low}").fetchall()


@pytest.mark.parametrize("either, equivalent", [
    ("kind = 'A' or kind = 'T'", "select * from dayfile_marks('days') where kind in ('A', 'T')"),
    ("time_ms < {t0} + 1000 or time_ms > {t0} + 86400000",
     "select * from dayfile_marks('days') where time_ms < {t0} + 1000 union "
     "select * from dayfile_marks('days') where time_ms > {t0} + 86400000"),
    ("(kind = 'A' or kind = 'T') and offset > 0",
     "select * from dayfile_marks('days') where kind in ('A', 'T') and offset > 0"),
    ("kind = 'X' or number < 10",
     "select * from dayfile_marks('days') where kind = 'X' union "
     "select * from dayfile_marks('days') where number < 10"),
])
def test_an_or_answers_as_its_equivalent(days, either, equivalent):
    db = connect()
    ours = db.execute(f"select * from dayfile_marks('days') where {either}".format(t0=T0))
    theirs = db.execute(equivalent.format(t0=T0)).fetchall()
    ours = ours.fetchall()
    assert ours and sorted(ours) == sorted(theirs)


def test_the_source_column_is_the_source_given(days):
    db = connect()
    for source in ("days", "days/261223.txt", b"days/261222.txt"):
        assert db.execute("select distinct source from dayfile_marks(?)",
                          (source,)).fetchall() == [(source,)]
        for table in ("dayfile_marks", "dayfile_closings", "dayfile_damage"):
            everything = db.execute(f"select count(*) from {table}(?)", (source,)).fetchone()
            assert everything[0] > 0
            assert db.execute(f"select count(*) from {table}(?) where source = ?",
                              (source, source)).fetchone() == everything
            assert db.execute(f"select count(*) from {table}(?) where source = 'F'",
                              (source,)).fetchone() == (0,)
    # A blob is a path's bytes, as the file system takes it.
    name = "days/\u00e9.txt".encode("utf-8")
    shutil.copy("days/261223.txt", name)
    assert db.execute("select count(*), min(file) from dayfile_marks(?)", (name,)).fetchone() == (
        500, name.decode("utf-8"))


def test_a_file_named_dash_is_that_file_not_standard_input(in_tmp):
    (in_tmp / "-").write_bytes(mark_bytes(1, 1, "A") + mark_bytes(2, 2, "B"))
    db = connect()
    assert db.execute("select file, number from dayfile_marks('-')").fetchall() == [
        ("-", 1), ("-", 2)]


def test_a_file_rewritten_with_its_size_and_time_is_read_anew(in_tmp):
    """cp -p, rsync -t, touch -r: the bytes differ, the size and the time
    written do not."""
    def write(first):
        with open("d.txt", "r+b" if os.path.exists("d.txt") else "wb") as f:
            f.write(b"".join(mark_bytes(i, first + i, "A") for i in range(5000)))
    write(0)
    before = os.stat("d.txt")
    db = connect()
    query = "select count(*) from dayfile_marks('d.txt') where time_ms >= 10000"
    assert db.execute(query).fetchone() == (0,)
    write(10000)
    os.utime("d.txt", ns=(before.st_atime_ns, before.st_mtime_ns))
    after = os.stat("d.txt")
    assert (after.st_ino, after.st_size, after.st_mtime_ns) == (
        before.st_ino, before.st_size, before.st_mtime_ns)
    assert connect().execute(query).fetchone() == (5000,)
    assert db.execute(query).fetchone() == (5000,)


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


@pytest.mark.parametrize("query, args, message", [
    ("select * from dayfile_marks", (), "dayfile_marks: needs a source"),
    ("select * from dayfile_marks where kind = 'A' or kind = 'B'", (),
     "dayfile_marks: needs a source"),
    ("select * from dayfile_marks(NULL)", (), "not NULL"),
    ("select * from dayfile_closings(3)", (), "not a number"),
    ("select * from dayfile_damage('missing.txt')", (),
     "dayfile_damage: missing.txt: No such file or directory"),
    ("select * from dayfile_marks(?)", ("d.txt\x00junk",),
     "dayfile_marks: the source must be the path of a day file or folder, "
     "not text with a NUL byte"),
    ("select * from dayfile_marks(?)", (b"d.txt\x00junk",), "not a blob with a NUL byte"),
    ("select * from dayfile_marks(?)", ("d" * 5000 + ".txt",), "File name too long"),
    ("select * from dayfile_marks(?)", ("d.txt/x",), "d.txt/x: Not a directory"),
    ("create virtual table t using dayfile_marks('x')", (), "not for CREATE VIRTUAL TABLE"),
])
def test_errors_are_said_in_sqlites_own_way(in_tmp, query, args, message):
    (in_tmp / "d.txt").write_bytes(mark_bytes(1, 1, "A"))
    db = connect()
    with pytest.raises(sqlite3.Error) as raised:
        db.execute(query, args).fetchall()
    assert message in str(raised.value)


@pytest.mark.parametrize("name, call, example", [
    ("dayfile_marks", "('PATH')", "dayfile_marks('261222.txt')"),
    ("dayfile_closings", "('PATH')", "dayfile_closings('261222.txt')"),
    ("dayfile_damage", "('PATH')", "dayfile_damage('261222.txt')"),
    ("dayfile_stats", "('PATH', 3600000)",
     "SELECT * FROM dayfile_stats('PATH', 3600000)"),
])
def test_each_table_says_how_it_is_called(name, call, example):
    """One module serves all four: each message names its own table and
    how a query calls it."""
    db = connect()
    with pytest.raises(sqlite3.Error) as raised:
        db.execute(f"select * from {name}").fetchall()
    assert str(raised.value) == (
        f"{name}: needs a source: the path of a day file or folder, as in "
        f"{example}")
    with pytest.raises(sqlite3.Error) as raised:
        db.execute(f"create virtual table t using {name}('x')")
    assert str(raised.value) == (
        f"{name}: is a table-valued function of day files, not for CREATE "
        f"VIRTUAL TABLE: use it in a query, as in SELECT * FROM {name}{call}")


@pytest.mark.parametrize("source, answer", [
    ("h*", 3), ("h*/", 3), ("h?/26122[12].txt", 2), ("h1/*.txt", 1),
    ("empty", "dayfile_marks: empty: no day files"),
    ("nothing*", "dayfile_marks: nothing*: no day files"),
    ("e*", "dayfile_marks: e*: no day files"),
])
def test_sources_expand_as_daycat_expands_them(in_tmp, source, answer):
    for name in ("h1/261221.txt", "h2/261222.txt", "h2/261223.txt"):
        os.makedirs(os.path.dirname(name), exist_ok=True)
        (in_tmp / name).write_bytes(mark_bytes(1, T0, "A"))
    os.mkdir("empty")
    db = connect()
    query = "select count(*) from dayfile_marks(?)"
    if isinstance(answer, int):
        assert db.execute(query, (source,)).fetchone()[0] == answer
    else:
        with pytest.raises(sqlite3.Error, match=answer.replace("*", "[*]")):
            db.execute(query, (source,)).fetchall()
    daycat = os.environ.get("DAYCAT")
    if daycat:
        run = subprocess.run([daycat, "--csv", "--no-header", "--record", "mark",
                              source], capture_output=True, text=True)
        if isinstance(answer, int):
            assert len(run.stdout.splitlines()) == answer
        else:
            assert run.stderr == "daycat: " + answer.split(": ", 1)[1] + "\n"


def scan_in_a_thread(db, query, args=(), poke=lambda: None):
    """What the query answers (its rows, or its error), or None while it
    still runs after a minute; poke() is called while it runs."""
    outcome = []

    def scan():
        try:
            outcome.append(db.execute(query, args).fetchall())
        except sqlite3.Error as error:
            outcome.append(str(error))

    thread = threading.Thread(target=scan, daemon=True)
    thread.start()
    for _ in range(1200):
        poke()
        thread.join(0.05)
        if not thread.is_alive():
            return outcome[0]
    return None


def connect_for_threads():
    db = sqlite3.connect(":memory:", check_same_thread=False)
    db.enable_load_extension(True)
    db.load_extension(EXTENSION)
    return db


@needs_threads
def test_what_is_no_regular_file_is_refused(in_tmp):
    """Its read might never end, or wait for ever."""
    os.mkdir("days")
    os.mkfifo("days/261222.txt")
    listening = socket.socket(socket.AF_UNIX)
    listening.bind("261223.txt")
    db = connect_for_threads()
    for source, named in [("/dev/zero", "/dev/zero"), ("/dev/urandom", "/dev/urandom"),
                          ("days", "days/261222.txt"), ("days/261222.txt", "days/261222.txt"),
                          ("261223.txt", "261223.txt")]:
        outcome = scan_in_a_thread(db, "select count(*) from dayfile_marks(?)", (source,))
        assert outcome == f"dayfile_marks: {named}: not a regular file"
    listening.close()


@needs_threads
@pytest.mark.parametrize("how", ["interrupt", "progress handler"])
def test_a_long_scan_can_be_stopped(in_tmp, how):
    with open("endless.txt", "wb") as f:
        f.truncate(1 << 40)  # a terabyte of zeros, nothing on the disk
    db = connect_for_threads()
    if how == "progress handler":
        db.set_progress_handler(lambda: 1, 1000)
        poke = lambda: None
    else:
        # Interrupted once the statement runs: an interrupt before it
        # starts is forgotten, and one while it is prepared stops that.
        running = threading.Event()
        db.set_progress_handler(lambda: running.set() or 0, 1)
        poke = lambda: running.is_set() and db.interrupt()
    outcome = scan_in_a_thread(db, "select count(*) from dayfile_marks('endless.txt')",
                               poke=poke)
    assert outcome == "interrupted"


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


@needs_threads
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
