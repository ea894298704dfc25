# SPDX-License-Identifier: MIT
"""dayfile.dask: partitions equal to the pandas route, on a real cluster."""
import os
import subprocess
import sys
import time

import numpy as np
import pytest

import dayfile
from conftest import closing_bytes, mark_bytes

if "tsan.so" in os.environ.get("LD_PRELOAD", ""):
    pytest.skip("ThreadSanitizer cannot start the threads of an interpreter "
                "not built for it, and dask runs tasks on threads",
                allow_module_level=True)
dd = pytest.importorskip("dask.dataframe")
dayfile_dask = pytest.importorskip("dayfile.dask")

T0 = 1797897600000  # 2026-12-22T00:00:00.000
HOUR = 3600000


def write_days(folder, days=4, per_day=300, step_back_in=None):
    os.makedirs(folder, exist_ok=True)
    for d in range(days):
        data = bytearray()
        for i in range(per_day):
            t = T0 + d * 24 * HOUR + i * 97 * 1000
            if d == step_back_in and i == per_day // 2:
                t -= 3 * HOUR  # the host's clock stepped back
            data += mark_bytes(i, t, "ABMTX"[(i * 7 + d) % 5], (i, -d, 3, 4))
            if i % 50 == 49:
                data += closing_bytes((d, i, 0, 0, 0), t)
        data += b"junk"
        with open(os.path.join(folder, f"2612{22 + d:02}.txt"), "wb") as f:
            f.write(bytes(data))


def pandas_route(folder, **window):
    marks, closings = dayfile.read(folder, **window).to_pandas()
    return marks, closings


def same_frames(got, want):
    got = got.reset_index(drop=True)
    want = want.reset_index(drop=True)
    # The dask route names files by absolute path.
    want = want.assign(file=want["file"].cat.rename_categories(
        [os.path.abspath(c) for c in want["file"].cat.categories]))
    assert got.dtypes.to_dict() == want.dtypes.to_dict()
    assert got.equals(want)


@pytest.mark.parametrize("source", ["days", "days/*.txt", ["days/261222.txt", "days"]])
def test_partitions_equal_the_pandas_route(in_tmp, source):
    write_days("days")
    since = "2026-12-23T05"
    marks = dayfile_dask.marks(source, since=since)
    files = dayfile_dask.day_files(source)
    assert marks.npartitions == len(files)
    want, want_closings = pandas_route(files, since=since)
    same_frames(marks.compute(), want)
    same_frames(dayfile_dask.closings(source, since=since).compute(), want_closings)
    # Every partition carries the same known categories.
    for i in range(marks.npartitions):
        part = marks.get_partition(i).compute()
        assert list(part["file"].cat.categories) == list(dict.fromkeys(files))
        assert list(part["kind"].cat.categories) == list("ABMTX")
    assert len(dayfile_dask.damage(source).compute()) == len(files)


def test_divisions_only_where_guaranteed(in_tmp):
    write_days("sorted")
    marks = dayfile_dask.marks("sorted", divisions=True, until="2026-12-24T12")
    assert marks.known_divisions
    assert marks.npartitions == 3  # the last day lies past the window
    assert marks.divisions[0] == np.datetime64(T0, "ms")
    want, _ = pandas_route("sorted", until="2026-12-24T12")
    got = marks.compute()
    assert got.index.name == "time"
    assert list(got["number"]) == list(want["number"])
    # A lookup by time reads only the partition that holds it.
    one = marks.loc["2026-12-23T01:00":"2026-12-23T02:00"]
    assert one.npartitions == 1

    write_days("stepped", step_back_in=1)
    with pytest.warns(UserWarning, match="261223.txt: its times step back"):
        stepped = dayfile_dask.marks("stepped", divisions=True)
    assert not stepped.known_divisions
    assert len(stepped.compute()) == len(dayfile.read("stepped").marks)
    with pytest.raises(ValueError, match="damage"):
        dayfile_dask._frame("damage", "sorted", None, None, None, True)


@pytest.mark.parametrize("source, error", [
    ("nothing-*.txt", FileNotFoundError),
    (42, TypeError),
])
def test_sources_that_name_nothing(in_tmp, source, error):
    with pytest.raises(error):
        dayfile_dask.marks(source)


def start(args, **kwargs):
    return subprocess.Popen([sys.executable, "-m", "dask"] + args,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            **kwargs)


@pytest.mark.skipif("san.so" in os.environ.get("LD_PRELOAD", ""),
                    reason="the cluster's processes would all run under the "
                           "sanitizer's runtime")
@pytest.mark.filterwarnings("ignore::DeprecationWarning:tornado")
def test_a_real_cluster_computes_what_pandas_computes(in_tmp):
    distributed = pytest.importorskip("distributed")
    write_days("days", days=6)
    scheduler_file = str(in_tmp / "scheduler.json")
    local = ["--dashboard-address", "127.0.0.1:0"]
    processes = [start(["scheduler", "--host", "127.0.0.1", "--port", "0",
                        "--scheduler-file", scheduler_file] + local)]
    try:
        deadline = time.monotonic() + 60
        while not os.path.exists(scheduler_file):
            assert processes[0].poll() is None, processes[0].stderr.read()
            assert time.monotonic() < deadline, "the scheduler did not start"
            time.sleep(0.1)
        # Workers elsewhere: the paths must reach them absolute.
        for _ in range(2):
            processes.append(start(
                ["worker", "--scheduler-file", scheduler_file, "--host",
                 "127.0.0.1", "--nthreads", "1", "--nworkers", "1"] + local,
                cwd="/"))
        with distributed.Client(scheduler_file=scheduler_file,
                                timeout="60s") as client:
            client.wait_for_workers(2, timeout=60)
            marks = dayfile_dask.marks("days")
            per_kind = marks.groupby("kind").size().compute()
            per_hour = (marks.assign(hour=marks["time"].dt.floor("h"))
                        .groupby("hour").size().compute().sort_index())
            ran_on = client.run(os.getpid)
        want, _ = pandas_route("days")
        assert per_kind.to_dict() == want.groupby("kind").size().to_dict()
        assert per_hour.to_dict() == want.groupby(
            want["time"].dt.floor("h")).size().to_dict()
        assert len(ran_on) == 2 and os.getpid() not in ran_on.values()
    finally:
        for process in reversed(processes):
            process.terminate()
        for process in processes:
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


@pytest.mark.parametrize("since, until, kept", [
    (np.datetime64(2**62, "s"), None, []),
    (None, np.datetime64(2**62, "s"), [0, 1, 2]),
])
def test_bounds_past_the_stored_times_keep_all_or_none(in_tmp, since, until, kept):
    times = [-(2**63) + 1, 0, 2**63 - 1]
    (in_tmp / "e.txt").write_bytes(
        b"".join(mark_bytes(i, t, "A") for i, t in enumerate(times)))
    marks = dayfile_dask.marks("e.txt", since=since, until=until).compute()
    assert marks["number"].tolist() == kept


def test_partitions_read_text_bounds_on_the_clock_given(in_tmp):
    now = int(time.time() * 1000)
    (in_tmp / "c.txt").write_bytes(
        mark_bytes(0, now - 1800000, "A")
        + mark_bytes(1, now + 9 * 3600000 - 1800000, "A")
        + closing_bytes((1, 2, 3, 4, 5), now + 9 * 3600000 - 60000))
    tokyo = {"since": "-1h", "until": "now", "clock": "Asia/Tokyo"}
    assert list(dayfile_dask.marks("c.txt", **tokyo).compute()["number"]) == [1]
    assert len(dayfile_dask.closings("c.txt", **tokyo).compute()) == 1
    utc = dict(tokyo, clock="utc")
    assert list(dayfile_dask.marks("c.txt", **utc).compute()["number"]) == [0]
    assert len(dayfile_dask.closings("c.txt", **utc).compute()) == 0
