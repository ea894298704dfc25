# SPDX-License-Identifier: MIT
"""The dayfile package on files the libraries wrote and on damaged ones."""
import csv
import datetime
import io
import os
import subprocess
import sys

import numpy as np
import pytest

import dayfile
from conftest import K1970, closing_bytes, mark_bytes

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
    assert day.damage.tolist() == [(0, 0, 4, False), (0, 39, 20, False),
                                   (0, 99, 30, True), (1, 0, 100, False)]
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


@pytest.mark.parametrize("since, until, kept", [
    ("2026-12-22T01", None, [1, 2, 3]),
    ("2026-12-22T00:59:59.999", None, [1, 2, 3]),
    ("2026-12-22T01:00:00.001", None, [2, 3]),
    (None, "2026-12-22 02:00", [0, 1]),
    (datetime.datetime(2026, 12, 22, 1), datetime.datetime(2026, 12, 22, 3), [1, 2]),
    (np.datetime64("2026-12-22T02"), None, [2, 3]),
    (datetime.date(2026, 12, 22), datetime.date(2026, 12, 23), [0, 1, 2, 3]),
    (None, "2026-12-22", []),
    # Bounds beyond the stored times hold at their end, never wrap round.
    (np.datetime64(2**62, "s"), None, []),
    (np.datetime64(-2**62, "s"), None, [0, 1, 2, 3]),
    (None, np.datetime64(2**62, "s"), [0, 1, 2, 3]),
    (None, np.datetime64(-2**62, "s"), []),
    (np.datetime64(10**12, "Y"), None, []),
    (None, np.datetime64(10**12, "M"), [0, 1, 2, 3]),
    (np.datetime64(T0 * 10**6 + 3600 * 10**9 * 2, "ns"), None, [2, 3]),
    (np.datetime64(T0 * 10**6 + 3600 * 10**9 * 2 - 1, "ns"), None, [2, 3]),
])
def test_time_bounds_keep_since_up_to_until(in_tmp, since, until, kept):
    data = b"".join(mark_bytes(i, T0 + 3600000 * i, "A") for i in range(4))
    (in_tmp / "d.txt").write_bytes(b"junk" + data + mark_bytes(9, NO_TIME, "A")
                                   + closing_bytes((0,) * 5, T0 + 7200000))
    day = dayfile.read("d.txt", since=since, until=until)
    assert list(day.marks["number"]) == kept
    assert len(day.damage) == 0  # left out once a bound is given
    assert len(day.closings) == (1 if 2 in kept else 0)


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
    "marks": [("file", "category"), ("offset", "uint64"), ("number", "int32"),
              ("time_ms", "int64"), ("time", "datetime64[ns]"),
              ("kind", "category"), ("value1", "int32"), ("value2", "int32"),
              ("value3", "int32"), ("value4", "int32")],
    "closings": [("file", "category"), ("offset", "uint64"),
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
        for name, _ in columns:
            if name not in ("file", "time"):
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


@pytest.mark.parametrize("call, error, text", [
    (lambda: dayfile.read("missing.txt"), FileNotFoundError, "missing.txt"),
    (lambda: dayfile.read(42), TypeError, "path"),
    (lambda: dayfile.read([b"x", 3]), TypeError, "path"),
    (lambda: dayfile.read("x", since=3), TypeError, "since"),
    (lambda: dayfile.read("x", until="next tuesday"), ValueError, "until"),
    (lambda: dayfile.read("x", since="10:00Z"), ValueError, "no time zone"),
    (lambda: dayfile.read("x", since=datetime.datetime(
        2026, 1, 1, tzinfo=datetime.timezone.utc)), ValueError, "zone"),
    (lambda: dayfile.read("x", threads=0), ValueError, "threads"),
    (lambda: dayfile.read("x", threads=2.0), TypeError, "threads"),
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
    (dayfile.DAMAGE_DTYPE, [("file", "<u4", 16), ("offset", "<u8", 0),
                            ("length", "<u8", 8), ("incomplete", "?", 20)]),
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


def run_python(code, **kwargs):
    return subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, **kwargs)


def test_folders_of_more_files_than_descriptors(in_tmp):
    (in_tmp / "days").mkdir()
    for i in range(1200):
        with open(in_tmp / "days" / f"{i:06}.txt", "wb") as f:
            f.write(mark_bytes(i, i, "A"))
    code = ("import resource, dayfile\n"
            "resource.setrlimit(resource.RLIMIT_NOFILE, (256, 256))\n"
            "print(len(dayfile.read('days').marks))")
    out, err = run_python(code).communicate(timeout=120)
    assert out.decode().strip() == "1200", err.decode()


@pytest.mark.skipif("san.so" in os.environ.get("LD_PRELOAD", ""),
                    reason="a sanitizer's shadow memory needs the address space")
def test_address_space_grows_with_the_rows_not_the_file_size(in_tmp):
    # A sparse 2 GiB file holds one run of damage: reading it must not need
    # room for the rows 2 GiB of records would make (5.6 GiB).
    with open("sparse.txt", "wb") as f:
        f.truncate(2 << 30)
    code = ("import resource, dayfile\n"
            "resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))\n"
            "day = dayfile.read('sparse.txt')\n"
            "print(len(day.damage), int(day.damage['length'][0]))")
    out, err = run_python(code).communicate(timeout=300)
    assert out.decode().split() == ["1", str(2 << 30)], err.decode()


@pytest.mark.parametrize("source", ["/dev/zero", "fifo", ["sparse"] * 8])
def test_ctrl_c_stops_a_read_that_would_not_end(in_tmp, source):
    import signal
    import time
    writer = None
    if source[0] == "sparse":
        # Files read at once by several threads, each long to read.
        with open("sparse", "wb") as f:
            f.truncate(1 << 40)
    if source == "fifo":
        os.mkfifo("fifo")
        # Held open and silent: the read waits for bytes that never come.
        writer = os.open("fifo", os.O_RDWR)
    reading = run_python(
        f"import sys, dayfile\nprint('reading', flush=True)\n"
        f"dayfile.read({source!r}, threads=4)")
    try:
        assert reading.stdout.readline() == b"reading\n"
        time.sleep(0.5)
        reading.send_signal(signal.SIGINT)
        _, err = reading.communicate(timeout=30)
        assert b"KeyboardInterrupt" in err
    finally:
        reading.kill()
        if writer is not None:
            os.close(writer)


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


@pytest.mark.parametrize("name", ["a$\\bogus$.txt", "pay$5 and $6.txt"])
def test_plot_shows_file_names_as_they_are(in_tmp, name):
    (in_tmp / name).write_bytes(mark_bytes(1, T0, "A"))
    out = subprocess.run([sys.executable, "-m", "dayfile", "plot", name, "-o",
                          "day.png"], capture_output=True)
    assert out.returncode == 0, out.stderr
    import matplotlib
    matplotlib.use("Agg")
    ax = dayfile.plot(dayfile.read(name))
    ax.figure.canvas.draw()
    assert ax.title.get_text().startswith(name)
    assert not ax.title._parse_math


def test_plot_draws_bars_per_kind_closings_and_damage(in_tmp):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.image
    # Three minutes of marks, 10 s apart, kinds A and T; two closings; damage.
    data = b""
    for i in range(18):
        data += mark_bytes(i, T0 + 10000 * i, "AT"[i % 2])
        if i in (5, 11):
            data += closing_bytes((0,) * 5, T0 + 10000 * i + 1)
        if i == 8:
            data += b"junk"
    (in_tmp / "p.txt").write_bytes(data)
    day = dayfile.read("p.txt")
    ax = dayfile.plot(day)
    bars = {c.get_label(): c for c in ax.containers}
    assert sorted(bars) == ["A (9)", "T (9)"]
    bins = len(bars["A (9)"])
    assert all(len(c) == bins for c in bars.values())
    assert sum(p.get_height() for p in bars["T (9)"]) == 9
    assert len([l for l in ax.get_lines() if l.get_linestyle() == "--"]) == 2
    assert "1 damaged run" in ax.get_title()

    out = subprocess.run([sys.executable, "-m", "dayfile", "plot", "p.txt", "-o",
                          "day.png"], capture_output=True)
    assert out.returncode == 0, out.stderr
    image = matplotlib.image.imread("day.png")
    assert image.shape[:2] == (500, 1200)


def month_of_days(folder, days=30):
    os.makedirs(folder)
    for d in range(days):
        data = b"".join(mark_bytes(i, T0 + d * 86400000 + i * 97000,
                                   "ABMTX"[(i + d) % 5], (i % 50, 0, 0, 0))
                        for i in range(400))
        data += b"".join(closing_bytes((c,) * 5, T0 + d * 86400000 + c * 1800000)
                         for c in range(30))
        day = np.datetime64(T0 + d * 86400000, "ms").astype("datetime64[D]").item()
        with open(os.path.join(folder, f"{day:%y%m%d}.txt"), "wb") as f:
            f.write(data + (b"junk" if d == 3 else b""))
    return folder


EXTREME = [-62135596800000, 253402300799999, 2**63 - 1, NO_TIME, -(2**63) + 1, 0]


# name -> (the files, marks on the axis, left out as the title says, closing
# records drawn as lines or ticks, the span the axis may have at most)
PLOTS = {
    "damaged": (lambda: [b"junk" + mark_bytes(1, T0, "A") + b"\0" * 9
                         + closing_bytes((1,) * 5, T0 + 5000) + mark_bytes(2, T0 + 9000, "B")[:20]],
                2 - 1, "", "lines", 60000),
    "extreme": (lambda: [b"".join(mark_bytes(i, T0 + 1000 * i, "T") for i in range(50))
                         + b"".join(mark_bytes(9, t, "X") for t in EXTREME)],
                50, "1 no time, 4 beyond the calendar, 1 far from the rest", None, 60000),
    "empty": (lambda: [b""], 0, "", None, None),
    "zeros": (lambda: [b"\0" * 100], 0, "1 with no record on the axis", None, None),
    "closings only": (lambda: [b"".join(closing_bytes((i,) * 5, T0 + 1000 * i)
                                        for i in range(50))], 0, "", "ticks", 60000),
    "no times": (lambda: [mark_bytes(1, NO_TIME, "A") * 3], 0, "3 no time", None, None),
}


@pytest.mark.parametrize("case", list(PLOTS))
def test_plot_draws_what_a_file_can_hold(in_tmp, case):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.dates as mdates
    make, on_axis, left_out, closings, widest = PLOTS[case]
    names = []
    for i, data in enumerate(make()):
        names.append(f"{i}.txt")
        (in_tmp / names[-1]).write_bytes(data)
    day = dayfile.read(names)
    ax = dayfile.plot(day)
    ax.figure.savefig("day.png")
    title = ax.get_title()
    assert f"{len(day.marks):,} mark record" in title
    assert (left_out in title) if left_out else "not on the time axis" not in title
    # The legend counts what is drawn; with what the title leaves out, all.
    drawn = sum(int(c.get_label().split("(")[1].rstrip(")").replace(",", ""))
                for c in ax.containers)
    assert drawn == on_axis
    lines = [l for l in ax.get_lines() if l.get_linestyle() == "--"]
    ticks = [l for l in ax.get_lines() if l.get_marker() == "|"]
    assert bool(lines) == (closings == "lines")
    assert bool(ticks) == (closings == "ticks")
    if widest is not None:
        low, high = (mdates.num2date(x) for x in ax.get_xlim())
        assert (high - low).total_seconds() * 1000 <= widest
    out = subprocess.run([sys.executable, "-m", "dayfile", "plot", *names, "-o",
                          "cli.png"], capture_output=True)
    assert out.returncode == 0 and out.stderr == b"", out.stderr


def test_plot_of_a_month_is_readable(in_tmp):
    import matplotlib
    matplotlib.use("Agg")
    day = dayfile.read(month_of_days("month"))
    ax = dayfile.plot(day, value="value1")
    ax.figure.canvas.draw()
    title = ax.get_title()
    assert title.startswith("30 files, 2026-12-22 00:00 to 2027-01-20 ")
    assert "12,000 mark records; 900 closing records; 1 damaged run" in title
    # Many closing records are ticks along the top, not lines over the bars.
    assert not [l for l in ax.get_lines() if l.get_linestyle() == "--"]
    assert ax.get_ylabel() == "mark records per 6 hours"
    # The legend lies outside the data.
    legend = ax.get_legend().get_window_extent()
    assert legend.x0 >= ax.get_window_extent().x1
    panel = [a for a in ax.figure.axes if a is not ax]
    assert len(panel) == 1 and panel[0].get_ylabel() == "value1, mean per 6 hours"
    assert sorted(l.get_label() for l in panel[0].get_lines()) == list("ABMTX")
    out = subprocess.run([sys.executable, "-m", "dayfile", "plot", "month", "-o",
                          "month.png", "--value", "value9"], capture_output=True)
    assert out.returncode == 2 and b"value9" in out.stderr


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
