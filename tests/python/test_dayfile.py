# SPDX-License-Identifier: MIT
"""The dayfile package on files the libraries wrote and on damaged ones."""
import csv
import datetime
import io
import os
import re
import subprocess
import sys
import time

import numpy as np
import pytest

import dayfile
from conftest import (K1970, WINDOW_FILES, closing_bytes, mark_bytes,
                      windows_around)

NO_TIME = -(2**63)
I32 = (-(2**31), 2**31 - 1)


def test_every_field_of_both_records_as_the_libraries_wrote_them(in_tmp, writers):
    mark, seal = writers
    # (time_1904, number, flags a b m t, values) -> stored time, kind
    marks = [
        (K1970 + 0.25, 1, (1, 0, 0, 0), (10, -20, 30, -40), 250, "A"),
        (K1970 - 0.25, I32[0], (0, 1, 0, 0), (I32[1], I32[0], 0, -1), -250, "B"),
        (float("nan"), I32[1], (0, 0, 1, 0), (1, 2, 3, 4), NO_TIME, "M"),
        (K1970 + 1e12, 7, (0, 0, 0, 1), (0, 0, 0, 0), 10**15, "T"),
        (K1970, 8, (1, 1, 0, 0), (13, 10, 0, 0), 0, "X"),
    ]
    for t, number, flags, values, _, _ in marks:
        mark(2026, 12, 22, t, number, *flags, *values)
    seal(2026, 12, 22, K1970 + 60, I32[0], -1, 0, 1, I32[1])
    seal(2026, 12, 22, float("inf"), 1, 2, 3, 4, 5)

    day = dayfile.read("261222.txt")
    assert day.files == ["261222.txt"]
    assert day.marks.dtype == dayfile.MARK_DTYPE
    assert list(day.marks["offset"]) == [0, 35, 70, 105, 140]
    assert list(day.marks["number"]) == [m[1] for m in marks]
    assert list(day.marks["time_ms"]) == [m[4] for m in marks]
    assert "".join(day.marks["kind"]) == "ABMTX"
    values = np.stack([day.marks[f"value{i}"] for i in range(1, 5)], axis=1)
    assert values.tolist() == [list(m[3]) for m in marks]
    assert np.isnat(day.marks["time"][2])
    assert day.marks["time"][0] == np.datetime64("1970-01-01T00:00:00.250")
    assert day.marks["time"][3] == np.datetime64(10**15, "ms")

    assert list(day.closings["offset"]) == [175, 215]
    assert list(day.closings["time_ms"]) == [60000, NO_TIME]
    assert [day.closings[f"value{i}"][0] for i in range(1, 6)] == [I32[0], -1, 0, 1, I32[1]]
    assert np.isnat(day.closings["time"][1])
    assert len(day.damage) == 0


def test_damage_and_incomplete_tails_are_rows_not_errors(in_tmp):
    m = mark_bytes(1, 5, "A")
    c = closing_bytes((1, 2, 3, 4, 5), 6)
    (in_tmp / "a.txt").write_bytes(b"junk" + m + m[:20] + c + c[:30])
    (in_tmp / "b.txt").write_bytes(b"\0" * 100)
    day = dayfile.read(["a.txt", "b.txt"])
    # With the times of the records either side in its file.
    assert day.damage.tolist() == [(0, 0, 4, False, NO_TIME, 5),
                                   (0, 39, 20, False, 5, 6),
                                   (0, 99, 30, True, 6, NO_TIME),
                                   (1, 0, 100, False, NO_TIME, NO_TIME)]
    assert list(day.marks["offset"]) == [4]
    assert list(day.closings["offset"]) == [59]


def test_several_files_and_folders_keep_their_order(in_tmp):
    os.mkdir("days")
    for name, number in [("261222.txt", 2), ("261221.txt", 1), ("notes.txt", 9)]:
        (in_tmp / "days" / name).write_bytes(mark_bytes(number, number, "A"))
    day = dayfile.read("days")
    assert day.files == ["days/261221.txt", "days/261222.txt"]
    assert list(day.marks["file"]) == [0, 1]
    assert list(day.marks["number"]) == [1, 2]
    both = dayfile.read(["days/261222.txt", "days"])
    assert both.files == ["days/261222.txt", "days/261221.txt", "days/261222.txt"]
    assert list(both.marks["number"]) == [2, 1, 2]


T0 = 1797897600000  # 2026-12-22T00:00:00.000


@pytest.mark.parametrize("since, until, kept, damaged", [
    ("2026-12-22T01", None, [1, 2, 3], 0),
    ("2026-12-22T00:59:59.999", None, [1, 2, 3], 0),
    ("2026-12-22T01:00:00.001", None, [2, 3], 0),
    (None, "2026-12-22 02:00", [0, 1], 1),
    (datetime.datetime(2026, 12, 22, 1), datetime.datetime(2026, 12, 22, 3), [1, 2], 0),
    (np.datetime64("2026-12-22T02"), None, [2, 3], 0),
    (datetime.date(2026, 12, 22), datetime.date(2026, 12, 23), [0, 1, 2, 3], 1),
    (None, "2026-12-22", [], 1),
    # Bounds beyond the stored times hold at their end, never wrap round.
    (np.datetime64(2**62, "s"), None, [], 0),
    (np.datetime64(-2**62, "s"), None, [0, 1, 2, 3], 1),
    (None, np.datetime64(2**62, "s"), [0, 1, 2, 3], 1),
    (None, np.datetime64(-2**62, "s"), [], 0),
    (np.datetime64(10**12, "Y"), None, [], 0),
    (None, np.datetime64(10**12, "M"), [0, 1, 2, 3], 1),
    (np.datetime64(T0 * 10**6 + 3600 * 10**9 * 2, "ns"), None, [2, 3], 0),
    (np.datetime64(T0 * 10**6 + 3600 * 10**9 * 2 - 1, "ns"), None, [2, 3], 0),
])
def test_time_bounds_keep_since_up_to_until(in_tmp, since, until, kept,
                                             damaged):
    data = b"".join(mark_bytes(i, T0 + 3600000 * i, "A") for i in range(4))
    (in_tmp / "d.txt").write_bytes(b"junk" + data + mark_bytes(9, NO_TIME, "A")
                                   + closing_bytes((0,) * 5, T0 + 7200000))
    day = dayfile.read("d.txt", since=since, until=until)
    assert list(day.marks["number"]) == kept
    # The junk before the first record reaches from the file's start to it.
    assert len(day.damage) == damaged
    assert len(day.closings) == (1 if 2 in kept else 0)


@pytest.mark.parametrize("name", WINDOW_FILES)
def test_a_window_keeps_what_the_whole_read_holds_in_it(in_tmp, name):
    """Found by bisection where the times ascend, read whole where they do
    not: the same rows, a file alone, several, on one thread or more."""
    data, middle = WINDOW_FILES[name]
    (in_tmp / "d.txt").write_bytes(data)
    (in_tmp / "e.txt").write_bytes(data)
    whole = dayfile.read("d.txt", threads=1)
    for low, high in windows_around(middle):
        since, until = np.datetime64(low, "ms"), np.datetime64(high + 1, "ms")
        for threads in (1, 4):
            for paths in (["d.txt"], ["d.txt", "e.txt"]):
                day = dayfile.read(paths, since=since, until=until, threads=threads)
                for table in ("marks", "closings"):
                    rows = getattr(whole, table)
                    kept = rows[(rows["time_ms"] >= low) & (rows["time_ms"] <= high)]
                    got = getattr(day, table)
                    assert len(got) == len(kept) * len(paths), (low, high, threads)
                    for i in range(len(paths)):
                        mine = got[got["file"] == i]
                        for field in ("offset", "time_ms"):
                            assert list(mine[field]) == list(kept[field]), (low, high)


LOWEST_MS, HIGHEST_MS = -(2**63) + 1, 2**63 - 1


@pytest.mark.parametrize("since, until, kept", [
    # A bound past every stored time keeps all of them or none, even the
    # records stored at the very ends.
    (np.datetime64(2**62, "s"), None, []),
    (None, np.datetime64(2**62, "s"), [0, 1, 2]),
    (np.datetime64(10**12, "Y"), None, []),
    (None, np.datetime64(10**12, "M"), [0, 1, 2]),
    (np.datetime64(-2**62, "s"), None, [0, 1, 2]),
    (None, np.datetime64(-2**62, "s"), []),
    (np.datetime64(HIGHEST_MS, "ms"), None, [2]),
    (None, np.datetime64(HIGHEST_MS, "ms"), [0, 1]),
    (np.datetime64(HIGHEST_MS, "ms"), np.datetime64(2**62, "s"), [2]),
    (np.datetime64(2**62, "s"), np.datetime64(2**62 + 1, "s"), []),
    (np.datetime64(LOWEST_MS, "ms"), np.datetime64(LOWEST_MS + 1, "ms"), [0]),
    (np.datetime64(-2**62, "s"), np.datetime64(LOWEST_MS, "ms"), []),
])
def test_bounds_past_the_stored_times_keep_all_or_none(in_tmp, since, until, kept):
    times = [LOWEST_MS, 0, HIGHEST_MS]
    (in_tmp / "e.txt").write_bytes(
        b"junk" + b"".join(mark_bytes(i, t, "A") for i, t in enumerate(times))
        + mark_bytes(9, NO_TIME, "A"))
    day = dayfile.read("e.txt", since=since, until=until)
    assert list(day.marks["number"]) == kept
    # The junk reaches from the file's start to the first record.
    assert len(day.damage) == (0 in kept)


def test_times_as_people_type_them_are_daycats(in_tmp):
    # The package reads times with daycat's own parser; now is injectable.
    now = T0 + 10 * 3600000
    for text, want in [("-1h", now - 3600000), ("2 days ago", now - 2 * 86400000),
                       ("08:30", T0 + 8.5 * 3600000), ("yesterday", T0 - 86400000),
                       ("2026-12-22T10:00:00.123456", T0 + 36000123)]:
        assert dayfile._core.parse_time(text, now_ms=now) == want, text
    (in_tmp / "a.txt").write_bytes(mark_bytes(1, 0, "A"))
    # Relative to this machine's clock: a record of 1970 is long before.
    assert len(dayfile.read("a.txt", since="-1h").marks) == 0
    assert len(dayfile.read("a.txt", until="-1h").marks) == 1


@pytest.mark.parametrize("text, clock, shown", [
    # Now: 2026-12-22T10:30:15.250 UTC.
    ("now", "utc", "2026-12-22T10:30:15.250"),
    ("-10m", "Asia/Tokyo", "2026-12-22T19:20:15.250"),
    ("today 02:05", "Asia/Tokyo", "2026-12-22T02:05:00.000"),
    ("yesterday 23:00", "America/New_York", "2026-12-21T23:00:00.000"),
    ("@1797935415", "Asia/Tokyo", "2026-12-22T19:30:15.000"),
    ("1h30m ago", "UTC", "2026-12-22T09:00:15.250"),
])
def test_times_are_read_on_the_clock_given(text, clock, shown):
    time_ms = dayfile._core.parse_time(text, now_ms=1797935415250, clock=clock)
    assert dayfile._core.format_time(time_ms) == shown


def test_read_takes_the_clock_of_the_day_files(in_tmp):
    # Half an hour ago on a UTC clock and on a Tokyo one.
    now = int(time.time() * 1000)
    (in_tmp / "c.txt").write_bytes(
        mark_bytes(0, now - 1800000, "A")
        + mark_bytes(1, now + 9 * 3600000 - 1800000, "A"))
    for clock, kept in [("utc", [0]), ("UTC", [0]), ("Asia/Tokyo", [1])]:
        day = dayfile.read("c.txt", since="-1h", until="now", clock=clock)
        assert list(day.marks["number"]) == kept, clock
    for clock, error, says in [
            ("Mars/Base", ValueError, "clock: no zone named 'Mars/Base'"),
            ("../etc/passwd", ValueError, "is not local, utc or a zone name"),
            (9, TypeError, "clock must be a str")]:
        with pytest.raises(error, match=re.escape(says)):
            dayfile.read("c.txt", clock=clock)


@pytest.mark.parametrize("text, time_ms", [
    ("+10000-01-01", 253402300800000),
    ("-0001-01-01", -62198755200000),
])
def test_years_daycat_prints_are_read_back(in_tmp, text, time_ms):
    # The bounds take every time daycat shows, through the same parser.
    assert dayfile._core.format_time(time_ms).startswith(text + "T")
    (in_tmp / "y.txt").write_bytes(mark_bytes(1, time_ms - 1, "A")
                                   + mark_bytes(2, time_ms, "A"))
    assert list(dayfile.read("y.txt", since=text).marks["number"]) == [2]


def test_to_pandas_keeps_stored_times_and_nat_outside_its_range(in_tmp):
    times = [0, -250, NO_TIME, 10**15, -(10**15), 2**63 - 1]
    (in_tmp / "t.txt").write_bytes(
        b"".join(mark_bytes(i, t, "T") for i, t in enumerate(times))
        + closing_bytes((1, 2, 3, 4, 5), 1797897600000))
    marks, closings = dayfile.read("t.txt").to_pandas()
    assert marks["time_ms"].tolist() == times
    assert marks["time"].isna().tolist() == [False, False, True, True, True, True]
    assert marks["time"][1].value == -250_000_000
    assert closings["time"][0].isoformat() == "2026-12-22T00:00:00"


# Every column of both frames, with the type analysts rely on.
FRAME_COLUMNS = {
    "marks": [("file", "category"), ("host", "category"),
              ("offset", "uint64"), ("number", "int32"),
              ("time_ms", "int64"), ("time", "datetime64[ns]"),
              ("kind", "category"), ("value1", "int32"), ("value2", "int32"),
              ("value3", "int32"), ("value4", "int32")],
    "closings": [("file", "category"), ("host", "category"),
                 ("offset", "uint64"),
                 ("time_ms", "int64"), ("time", "datetime64[ns]"),
                 ("value1", "int32"), ("value2", "int32"), ("value3", "int32"),
                 ("value4", "int32"), ("value5", "int32")],
}


@pytest.mark.parametrize("files", [0, 1, 3, 200])
def test_frames_columns_types_and_categories(in_tmp, files):
    for i in range(files):
        (in_tmp / f"{i:03}.txt").write_bytes(
            b"".join(mark_bytes(n, T0 + n, "ABMTX"[(n + i) % 5], (n, -n, i, 7))
                     for n in range(3))
            + closing_bytes((i, 2, 3, 4, -5), T0 + 9) + b"junk")
    names = [f"{i:03}.txt" for i in range(files)]
    day = dayfile.read(names)
    for frame, (table, columns), rows in zip(day.to_pandas(), FRAME_COLUMNS.items(),
                                             (day.marks, day.closings)):
        assert [(c, str(t)) for c, t in frame.dtypes.items()] == columns, table
        assert list(frame["file"].cat.categories) == names
        assert frame["file"].tolist() == [names[i] for i in rows["file"]]
        assert set(frame["host"]) <= {in_tmp.name}
        for name, _ in columns:
            if name not in ("file", "host", "time"):
                assert frame[name].tolist() == rows[name].tolist(), (table, name)
    marks = day.to_pandas()[0]
    assert list(marks["kind"].cat.categories) == list("ABMTX")
    assert marks.memory_usage(deep=True)["kind"] < 2 * len(marks) + 1000


def test_frames_keep_their_columns_without_copies(in_tmp):
    (in_tmp / "a.txt").write_bytes(b"".join(mark_bytes(n, T0 + n, "A")
                                            for n in range(1000)))
    marks, _ = dayfile.read("a.txt").to_pandas()
    # One block per column: pandas took the arrays as they came.
    assert marks._mgr.nblocks == len(marks.columns)


def test_frames_with_a_time_index(in_tmp):
    (in_tmp / "a.txt").write_bytes(
        mark_bytes(1, T0 + 5, "B") + mark_bytes(2, NO_TIME, "A")
        + closing_bytes((1, 2, 3, 4, 5), T0))
    marks, closings = dayfile.read("a.txt").to_pandas(index="time")
    assert str(marks.index.dtype) == "datetime64[ns]"
    assert marks.index.name == "time" and "time" not in marks.columns
    assert marks.index[0] == np.datetime64(T0 + 5, "ms")
    assert marks.index.isna().tolist() == [False, True]
    assert marks["number"].tolist() == [1, 2]
    assert closings.index.tolist() == [np.datetime64(T0, "ms")]
    by_offset, _ = dayfile.read("a.txt").to_pandas(index="offset")
    assert by_offset.index.tolist() == [0, 35]
    with pytest.raises(ValueError, match="no column 'when'"):
        dayfile.read("a.txt").to_pandas(index="when")


def test_threads_give_what_one_thread_gives(in_tmp):
    # Files of every size and damage, one read twice, one empty.
    os.mkdir("days")
    for i in range(40):
        data = b"".join(mark_bytes(n, T0 + 1000 * n, "ABMTX"[n % 5])
                        for n in range(i * 37 % 500))
        tail = closing_bytes((i,) * 5, T0 + i)[: i % 41]
        (in_tmp / "days" / f"2612{i:02}.txt").write_bytes(
            b"x" * (i % 3) + data + closing_bytes((i,) * 5, T0) + tail)
    source = ["days", "days/261205.txt"]
    alone = dayfile.read(source, threads=1)
    for threads in (2, 7, None):
        for since in (None, "2026-12-22T00:00:05"):
            day = dayfile.read(source, since=since, threads=threads)
            one = alone if since is None else dayfile.read(source, since=since,
                                                          threads=1)
            assert day.files == one.files
            for got, want in ((day.marks, one.marks), (day.closings, one.closings),
                              (day.damage, one.damage)):
                assert got.tobytes() == want.tobytes()
            for got, want in zip(day.to_pandas(threads=threads), one.to_pandas(threads=1)):
                assert got.equals(want)
    assert len(alone.damage) > 40


@pytest.mark.parametrize("threads", [1, 4])
def test_the_first_file_that_fails_is_the_one_raised(in_tmp, threads):
    for name in ("a.txt", "c.txt"):
        (in_tmp / name).write_bytes(mark_bytes(1, 1, "A"))
    many = ["a.txt"] * 20 + ["b.txt"] + ["c.txt"] * 20 + ["gone.txt"]
    with pytest.raises(FileNotFoundError) as raised:
        dayfile.read(many, threads=threads)
    assert raised.value.filename == "b.txt"
    if os.path.exists("/proc/self/pagemap"):
        import errno
        with pytest.raises(OSError) as raised:
            dayfile.read(["a.txt"] * 9 + ["/proc/self/pagemap", "b.txt"],
                         threads=threads)
        assert raised.value.errno == errno.EINVAL


def made_by_hand(table, file):
    """A Day of one file whose one `table` row names file index `file`."""
    rows = {t: np.zeros(int(t == table), dtype=dtype) for t, dtype in (
        ("marks", dayfile.MARK_DTYPE), ("closings", dayfile.CLOSING_DTYPE),
        ("damage", dayfile.DAMAGE_DTYPE))}
    rows[table]["file"] = file
    return dayfile.Day(["a.txt"], rows["marks"], rows["closings"],
                       rows["damage"], hosts=["h"])


@pytest.mark.parametrize("call, error, text", [
    (lambda: dayfile.read("missing.txt"), FileNotFoundError, "missing.txt"),
    (lambda: made_by_hand("marks", 2**31).to_pandas(), ValueError, "past the files"),
    (lambda: made_by_hand("closings", 1).to_pandas(), ValueError, "past the files"),
    (lambda: made_by_hand("damage", 1).damage_frame(), IndexError, ""),
    (lambda: dayfile.read(42), TypeError, "path"),
    (lambda: dayfile.read([b"x", 3]), TypeError, "path"),
    (lambda: dayfile.read("x", since=3), TypeError, "since"),
    (lambda: dayfile.read("x", until="next tuesday"), ValueError, "until"),
    (lambda: dayfile.read("x", since="10:00Z"), ValueError, "no time zone"),
    (lambda: dayfile.read("x", since=datetime.datetime(
        2026, 1, 1, tzinfo=datetime.timezone.utc)), ValueError, "zone"),
    (lambda: dayfile.read("x", threads=0), ValueError, "threads"),
    (lambda: dayfile.read("x", threads=2.0), TypeError, "threads"),
    (lambda: dayfile.read("x", threads=2**40), ValueError,
     "threads: 1099511627776 is more than 256"),
    (lambda: dayfile.read("x").to_pandas(index=0), TypeError, "index"),
])
def test_errors_say_what_was_wrong(in_tmp, call, error, text):
    (in_tmp / "x").write_bytes(b"")
    with pytest.raises(error) as raised:
        call()
    assert text in str(raised.value)
    if error is FileNotFoundError:
        assert raised.value.filename == "missing.txt"


@pytest.mark.skipif(not os.path.exists("/proc/self/pagemap"),
                    reason="needs Linux's /proc")
def test_a_read_error_carries_the_systems_errno_and_the_path():
    # pagemap refuses reads of a size that is no multiple of 8, as the
    # reader's blocks are: EINVAL, not a made-up EIO.
    import errno
    with pytest.raises(OSError) as raised:
        dayfile.read("/proc/self/pagemap")
    assert raised.value.errno == errno.EINVAL
    assert raised.value.filename == "/proc/self/pagemap"
    assert "Invalid argument" in str(raised.value)


# What each column of the arrays must stay: numpy users index these bytes.
@pytest.mark.parametrize("dtype, fields", [
    (dayfile.MARK_DTYPE, [("file", "<u4", 24), ("offset", "<u8", 0),
                          ("number", "<i4", 28), ("time_ms", "<i8", 8),
                          ("time", "<M8[ms]", 16), ("kind", "<U1", 32),
                          ("value1", "<i4", 36), ("value2", "<i4", 40),
                          ("value3", "<i4", 44), ("value4", "<i4", 48)]),
    (dayfile.CLOSING_DTYPE, [("file", "<u4", 24), ("offset", "<u8", 0),
                             ("time_ms", "<i8", 8), ("time", "<M8[ms]", 16),
                             ("value1", "<i4", 28), ("value2", "<i4", 32),
                             ("value3", "<i4", 36), ("value4", "<i4", 40),
                             ("value5", "<i4", 44)]),
    (dayfile.DAMAGE_DTYPE, [("file", "<u4", 32), ("offset", "<u8", 0),
                            ("length", "<u8", 8), ("incomplete", "?", 36),
                            ("time_before_ms", "<i8", 16),
                            ("time_after_ms", "<i8", 24)]),
])
def test_row_layouts_field_by_field(dtype, fields):
    assert [(name, dtype.fields[name][0].str, dtype.fields[name][1])
            for name in dtype.names] == [
        (name, np.dtype(t).str, offset) for name, t, offset in fields]


def test_names_of_any_bytes_as_str_bytes_or_from_a_folder(in_tmp):
    name = b"caf\xe9-\xff.txt"  # not UTF-8
    (in_tmp / "days").mkdir()
    (in_tmp / "days" / "261222.txt").write_bytes(mark_bytes(2, 2, "B"))
    with open(name, "wb") as f:
        f.write(mark_bytes(1, 1, "A"))
    surrogate = os.fsdecode(name)
    assert surrogate in os.listdir(".")
    for given in (name, surrogate, [surrogate, "days"]):
        day = dayfile.read(given)
        assert day.files[0] == surrogate
        assert list(day.marks["number"][:1]) == [1]
    with pytest.raises(FileNotFoundError) as raised:
        dayfile.read(b"gone-\xff.txt")
    assert raised.value.filename == os.fsdecode(b"gone-\xff.txt")


def test_a_file_read_twice_is_one_category(in_tmp):
    (in_tmp / "a.txt").write_bytes(mark_bytes(1, 1, "A"))
    (in_tmp / "b.txt").write_bytes(mark_bytes(2, 2, "A"))
    marks, _ = dayfile.read(["a.txt", "b.txt", "a.txt"]).to_pandas()
    assert list(marks["file"]) == ["a.txt", "b.txt", "a.txt"]
    assert list(marks["file"].cat.categories) == ["a.txt", "b.txt"]


@pytest.mark.skipif("tsan.so" in os.environ.get("LD_PRELOAD", ""),
                    reason="ThreadSanitizer cannot start the threads of an "
                           "interpreter not built for it; reader_test runs "
                           "readers in threads under it")
def test_reads_in_several_threads_at_once_agree(in_tmp):
    import threading
    data = b"".join(mark_bytes(i, T0 + i, "ABMTX"[i % 5]) for i in range(5000))
    (in_tmp / "a.txt").write_bytes(data + b"junk" + closing_bytes((1,) * 5, T0))
    alone = dayfile.read(["a.txt", "a.txt"])
    results = [None] * 4

    def read(i):
        results[i] = dayfile.read(["a.txt", "a.txt"], since="2026-12-22")

    threads = [threading.Thread(target=read, args=(i,)) for i in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for day in results:
        assert (day.marks == alone.marks).all()
        assert (day.closings == alone.closings).all()


def daycat(*args):
    if not os.environ.get("DAYCAT"):
        pytest.skip("daycat is not built")
    return subprocess.run([os.environ["DAYCAT"], *args], capture_output=True)


def test_arrays_agree_with_daycat_csv(in_tmp, writers):
    mark, seal = writers
    for i in range(2000):
        if i % 3 == 0:
            seal(2026, 12, 22, K1970 + i * 7.25, i, -i, 3, 4, 5)
        else:
            mark(2026, 12, 22, K1970 + i * 7.25, i, i % 2, 0, i % 3 == 2, 0, i, -i, 1, 2)
        if i % 401 == 0:
            with open("261222.txt", "ab") as f:
                f.write(b"BONjunk"[: i % 7])
    rows = list(csv.DictReader(io.StringIO(daycat("--csv", "261222.txt").stdout.decode())))
    day = dayfile.read("261222.txt")
    marks = [r for r in rows if r["record"] == "mark"]
    closings = [r for r in rows if r["record"] == "closing"]
    damage = [r for r in rows if r["record"] in ("unrecognised", "incomplete")]
    assert [int(r["offset"]) for r in marks] == day.marks["offset"].tolist()
    assert [int(r["time_ms"]) for r in marks] == day.marks["time_ms"].tolist()
    assert [r["kind"] for r in marks] == day.marks["kind"].tolist()
    assert [int(r["value2"]) for r in marks] == day.marks["value2"].tolist()
    assert [int(r["value5"]) for r in closings] == day.closings["value5"].tolist()
    assert [int(r["length"]) for r in damage] == day.damage["length"].tolist()


def test_summary_prints_what_daycat_prints(in_tmp, writers):
    mark, seal = writers
    mark(2026, 12, 22, K1970, 1, 1, 0, 0, 0, 0, 0, 0, 0)
    seal(2026, 12, 22, K1970 + 1, 1, 2, 3, 4, 5)
    (in_tmp / "261221.txt").write_bytes(b"junk")
    ours = subprocess.run([sys.executable, "-m", "dayfile", "summary",
                           "261221.txt", "261222.txt"], capture_output=True)
    theirs = daycat("--summary", "261221.txt", "261222.txt")
    assert ours.returncode == theirs.returncode == 0
    assert ours.stdout == theirs.stdout


def test_the_package_says_its_version_and_types():
    import importlib.metadata
    assert dayfile.__version__ == importlib.metadata.version("dayfile")
    package = os.path.dirname(dayfile.__file__)
    assert os.path.exists(os.path.join(package, "py.typed"))
    # The stubs name everything the package offers.
    import ast
    with open(os.path.join(package, "__init__.pyi")) as f:
        stubbed = {node.name if hasattr(node, "name") else node.target.id
                   for node in ast.parse(f.read()).body
                   if isinstance(node, (ast.FunctionDef, ast.ClassDef, ast.AnnAssign))}
    assert set(dayfile.__all__) <= stubbed


def test_len_and_notebook_view(in_tmp):
    (in_tmp / "<b>.txt").write_bytes(mark_bytes(1, T0, "A") + b"junk"
                                     + closing_bytes((1,) * 5, T0 + 60000))
    day = dayfile.read("<b>.txt")
    assert len(day) == 3
    html = day._repr_html_()
    assert "&lt;b&gt;.txt" in html and "<b>.txt" not in html
    assert "2026-12-22T00:00:00.000 to 2026-12-22T00:01:00.000" in html
