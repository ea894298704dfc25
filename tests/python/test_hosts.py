# SPDX-License-Identifier: MIT
"""A fleet kept as one folder per host: every front end tells the hosts
apart alike (SQL's host column, pandas and dask's host categorical,
daycat's --host field), and SQL skips the hosts a query leaves out."""
import collections
import csv
import io
import os
import sqlite3
import subprocess

import pytest

import dayfile
from conftest import closing_bytes, mark_bytes

T0 = 1797897600000  # 2026-12-22T00:00:00.000
DAY = 86400000
EXTENSION = os.environ.get("DAYFILE_SQLITE", "")
DAYCAT = os.environ.get("DAYCAT", "")

# Per host: (marks, closings) per day, and whether its files end damaged.
FLEET = {"h1": ((3, 1), (2, 0), False),
         "h2": ((5, 2), (1, 1), True),
         "h3": ((0, 1), (4, 3), True)}
HOSTS = list(FLEET)


def day_bytes(first_time, marks, closings, host_number):
    rows = [mark_bytes(n, first_time + n * 1000, "ABMTX"[n % 5],
                       (host_number, n, 0, 0)) for n in range(marks)]
    rows += [closing_bytes((host_number, n, 0, 0, 0), first_time + 500 + n)
             for n in range(closings)]
    return b"".join(rows)


@pytest.fixture
def fleet(in_tmp):
    """srv/h1, srv/h2, srv/h3: two day files each; h2 and h3 with bytes that
    frame as nothing in the first day and a record cut short at the end of
    the second."""
    for number, (host, (first, second, damaged)) in enumerate(FLEET.items()):
        folder = in_tmp / "srv" / host
        folder.mkdir(parents=True)
        one = day_bytes(T0, *first, number)
        two = day_bytes(T0 + DAY, *second, number)
        if damaged:
            one += b"junk" + day_bytes(T0 + 9000, 1, 0, number)
            two += mark_bytes(99, T0 + DAY + 9000, "A")[:20]
        (folder / "261222.txt").write_bytes(one)
        (folder / "261223.txt").write_bytes(two)
    return in_tmp / "srv"


def expected_counts():
    counts = collections.Counter()
    for host, (first, second, damaged) in FLEET.items():
        counts[host, "mark"] = first[0] + second[0] + damaged
        counts[host, "closing"] = first[1] + second[1]
        counts[host, "damage"] = 2 * damaged
    return +counts


def connect():
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(EXTENSION)
    return db


def sql_counts(db, source):
    counts = collections.Counter()
    for record, table in (("mark", "marks"), ("closing", "closings"),
                          ("damage", "damage")):
        for host, count in db.execute(
                f"SELECT host, count(*) FROM dayfile_{table}(?) GROUP BY host",
                (source,)):
            counts[host, record] = count
    return counts


def frame_counts(frames):
    counts = collections.Counter()
    for record, frame in zip(("mark", "closing", "damage"), frames):
        for host, count in frame.groupby("host", observed=True).size().items():
            counts[host, record] = count
    return +counts


def test_every_front_end_counts_the_same_per_host(fleet):
    expected = expected_counts()
    day = dayfile.read("srv/*/")
    assert day.hosts == [h for h in HOSTS for _ in range(2)]
    frames = day.frames()
    assert frame_counts(frames) == expected
    for frame in frames:
        assert list(frame.columns[:2]) == ["file", "host"]
        assert list(frame["host"].cat.categories) == HOSTS
        # Each row's host is its file's folder.
        assert all(f.split("/")[1] == h
                   for f, h in zip(frame["file"], frame["host"]))

    dask = pytest.importorskip("dayfile.dask")
    computed = [f.compute() for f in (dask.marks("srv/*/"),
                                      dask.closings("srv/*/"),
                                      dask.damage("srv/*/"))]
    assert frame_counts(computed) == expected
    assert all(list(f["host"].cat.categories) == HOSTS for f in computed)

    if EXTENSION:
        assert sql_counts(connect(), "srv/*/") == expected

    if DAYCAT:
        out = subprocess.run([DAYCAT, "--csv", "--host", "srv/*/"],
                             capture_output=True, check=False)
        assert out.returncode == 0, out.stderr
        rows = list(csv.DictReader(io.StringIO(out.stdout.decode())))
        shown = collections.Counter(
            (r["host"], "damage" if r["record"] in ("unrecognised", "incomplete")
             else r["record"]) for r in rows)
        assert shown == expected
        assert all(r["file"].split("/")[1] == r["host"] for r in rows)
        # The summary's totals per host, before the one over them all.
        summary = subprocess.run([DAYCAT, "--summary", "srv/*/"],
                                 capture_output=True, check=True)
        headings, marks = [], []
        for line in summary.stdout.decode().splitlines():
            if not line.startswith(" "):
                headings.append(line)
            elif line.startswith("  mark records:"):
                marks.append(int(line.split()[2]))
        assert headings[6:] == [f"{h}: total of 2 files" for h in HOSTS] + [
            "total of 6 files"]
        assert marks[6:9] == [expected[h, "mark"] for h in HOSTS]
        # The table names each file's host where the files are of several,
        # and only there.
        for inputs, headings in (
                (["srv/*/"], [f"srv/{h}/{d} (host {h})" for h in HOSTS
                              for d in ("261222.txt", "261223.txt")]),
                (["srv/h2"], ["srv/h2/261222.txt", "srv/h2/261223.txt"])):
            table = subprocess.run([DAYCAT, *inputs], capture_output=True,
                                   check=False).stdout.decode()
            assert [line for line in table.splitlines()
                    if line.startswith("srv/")] == headings
        # --short puts "[HOST] " before FILE:OFFSET there, and only there.
        for inputs, one in ((["srv/*/"], False), (["srv/h3"], True)):
            lines = subprocess.run([DAYCAT, "--short", *inputs],
                                   capture_output=True,
                                   check=False).stdout.decode().splitlines()
            assert lines
            for line in lines:
                fields = line.split(" ")
                if one:
                    assert fields[1].startswith("srv/h3/"), line
                else:
                    host = fields[2].split("/")[1]
                    assert fields[1] == f"[{host}]", line
        # Without --host the fields are as they always were.
        plain = subprocess.run([DAYCAT, "--csv", "srv/h1"], capture_output=True,
                               check=True).stdout.decode()
        assert plain.splitlines()[0].startswith("file,offset,record,")


@pytest.mark.skipif(not EXTENSION, reason="the extension is not built")
def test_sql_host_constraints_skip_the_other_hosts_files(fleet):
    # A FIFO where a day file would be: opening it is refused, so a scan
    # that gets past the host constraint without opening it skipped it.
    (fleet / "h4").mkdir()
    os.mkfifo(fleet / "h4" / "261222.txt")
    db = connect()
    with pytest.raises(sqlite3.OperationalError, match="not a regular file"):
        db.execute("SELECT count(*) FROM dayfile_marks('srv/*/')").fetchall()
    expected = expected_counts()
    cases = [
        ("host = 'h2'", ["h2"]),
        ("host IN ('h3', 'h1')", ["h1", "h3"]),
        ("host IN ('h1', 'h2') AND host = 'h2'", ["h2"]),
        ("host = 'h4' AND host = 'h1'", []),
        ("host IN ('nowhere')", []),
        ("host = 'h1' AND kind = 'A'", None),
    ]
    for where, hosts in cases:
        for record, table in (("mark", "marks"), ("closing", "closings"),
                              ("damage", "damage")):
            if hosts is None and table != "marks":
                continue
            got = dict(db.execute(
                f"SELECT host, count(*) FROM dayfile_{table}('srv/*/') "
                f"WHERE {where} GROUP BY host").fetchall())
            if hosts is None:
                assert got == {"h1": 2}, where  # marks 0 of each day
                continue
            assert got == {h: expected[h, record] for h in hosts
                           if expected[h, record]}, (where, table)
    plan = db.execute("EXPLAIN QUERY PLAN SELECT * FROM dayfile_damage("
                      "'srv/*/') WHERE host IN ('h1', 'h2')").fetchall()
    assert "source host IN" in plan[0][-1]
    # Compared by another collation, it is SQLite's to check, on every file.
    with pytest.raises(sqlite3.OperationalError, match="not a regular file"):
        db.execute("SELECT count(*) FROM dayfile_marks('srv/*/') "
                   "WHERE host = 'H1' COLLATE NOCASE").fetchall()


def test_a_mapping_names_the_hosts(fleet):
    source = {"web": "srv/h2", "db": ["srv/h1/261223.txt", "srv/h3"]}
    day = dayfile.read(source)
    assert day.files == ["srv/h2/261222.txt", "srv/h2/261223.txt",
                         "srv/h1/261223.txt", "srv/h3/261222.txt",
                         "srv/h3/261223.txt"]
    assert day.hosts == ["web", "web", "db", "db", "db"]
    marks = day.to_pandas()[0]
    assert list(marks["host"].cat.categories) == ["web", "db"]
    assert marks.groupby("host", observed=True).size().to_dict() == {
        "web": 5 + 1 + 1, "db": 2 + 0 + 4 + 1}
    # One file under two hosts: one category of file, each row its host.
    twice = dayfile.read({"x": "srv/h1/261222.txt", "y": "srv/h1/261222.txt"})
    for frame, rows in zip(twice.frames(), (3, 1, 0)):
        assert list(frame["file"].cat.categories) == ["srv/h1/261222.txt"]
        assert frame["host"].tolist() == ["x"] * rows + ["y"] * rows
    dask = pytest.importorskip("dayfile.dask")
    assert dask.marks(source).compute()["host"].tolist() == marks["host"].tolist()
    for bad, error in (({1: "srv/h1"}, TypeError), ({"x": 3}, TypeError),
                       ({"x": "srv/nowhere"}, FileNotFoundError)):
        with pytest.raises(error):
            dayfile.read(bad)


def test_the_plot_draws_a_row_per_host_and_totals_past_eight(fleet):
    import matplotlib
    matplotlib.use("Agg")

    def damage_marks(ax):
        return sum(len(l.get_xdata()) for l in ax.get_lines()
                   if l.get_marker() == "^")

    ax = dayfile.plot(dayfile.read("srv/*/"))
    rows = ax.figure.axes
    assert [a.get_title().split(":")[0] for a in rows] == HOSTS
    assert rows[0] is ax
    # Each host's damage on its own row, not one mark for runs at one time.
    assert [damage_marks(a) for a in rows] == [0, 2, 2]
    assert len({a.get_xlim() for a in rows}) == 1
    with_value = dayfile.plot(dayfile.read("srv/*/"), value="value1")
    assert len(with_value.figure.axes) == 2 * len(HOSTS)

    for i in range(4, 10):
        (fleet / f"h{i}").mkdir()
        (fleet / f"h{i}" / "261222.txt").write_bytes(day_bytes(T0, 1, 0, i))
    ax = dayfile.plot(dayfile.read("srv/*/"))
    assert len(ax.figure.axes) == 1
    assert ax.get_title().startswith("9 hosts, 12 files, ")
    assert damage_marks(ax) == 4
