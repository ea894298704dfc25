# SPDX-License-Identifier: MIT
"""Day files as dask DataFrames, one partition per day file, for data that
outgrow one process:

    import dayfile.dask
    marks = dayfile.dask.marks("/srv/host*/", since="2026-12-01")
    marks.groupby("kind").size().compute()

Each reader takes a folder (its day files), a glob, a file or a list of
them, expanded here to absolute paths, so that workers started anywhere
read the same files. The frames are those of Day.to_pandas(): `kind`,
`file` and `host` are categoricals whose categories are known and the same
in every partition (the files and hosts of all partitions). A source may
also be a mapping {host: source}, as dayfile.read() takes one. The workers need the dayfile
package and the files at the same paths.
"""
import os as _os
import warnings as _warnings
from concurrent.futures import ThreadPoolExecutor as _ThreadPoolExecutor

import numpy as _np
import pandas as _pd
import dask.dataframe as _dd

from . import Day as _Day
from . import _core, _types
from . import read as _read
from ._sources import _day_files, _hosted, _items
from ._stats import _by, _every_ms
from ._stats import _frame as _stats_frame
from ._stats import stats as _stats
from ._threading import _cores
from ._times import _window

__all__ = ["marks", "closings", "damage", "stats", "day_files"]


def day_files(source):
    """The absolute paths `source` stands for, in order.

    Parameters
    ----------
    source : str, bytes, os.PathLike, list or tuple
        Expanded as dayfile.read() and daycat expand their inputs: a
        folder's day files in name order, a glob's matches in name order,
        a file as it is; a list or tuple of any of these, each expanded
        in turn.

    Returns
    -------
    list of str
        The day files, as absolute paths.

    Raises
    ------
    OSError
        As dayfile.read() raises it for a source (FileNotFoundError where
        a folder or glob names no day file).
    TypeError
        If `source` or a path in it is of a type not taken.
    """
    paths = _day_files(_items(
        source, "source must be a path, a glob or a list of them"))
    return [_os.path.abspath(_os.fsdecode(p)) for p in paths]


class _Partition:
    """Reads one file into the frame of one table: what a worker runs."""

    def __init__(self, table, since_ms, until_ms, categories, hosts, index):
        self.table = table
        self.since_ms = since_ms
        self.until_ms = until_ms
        self.categories = categories
        self.hosts = hosts
        self.index = index

    def frame(self, day):
        return day._frame(self.table, self.index, 1, self.categories,
                          self.hosts)

    def __call__(self, path_and_host):
        path, host = path_and_host
        day = _read({host: path}, since=_Bound(self.since_ms),
                    until=_Bound(self.until_ms), threads=1)
        return self.frame(day)

    def meta(self):
        empty = _Day([], _np.empty(0, _types.MARK), _np.empty(0, _types.CLOSING),
                     _np.empty(0, _types.DAMAGE))
        return self.frame(empty)


def _Bound(time_ms):
    """A bound already in stored milliseconds, as read() takes one."""
    return None if time_ms is None else _np.datetime64(time_ms, "ms")


def _time_divisions(paths, since_ms, until_ms, threads):
    """The files that hold records in the window, and the divisions of a
    time index over them; None for the divisions, with a warning saying
    why, where they are not guaranteed: a file whose times step back, or
    with records of no time, or whose times overlap the next file's."""
    raw = [_os.fsencode(p) for p in paths]
    with _ThreadPoolExecutor(max(1, min(threads, len(raw)))) as pool:
        ranges = list(pool.map(
            lambda p: _core.time_range(p, since_ms, until_ms), raw))
    kept, divisions, why = [], [], None
    last_ns = None
    limit = _np.iinfo(_np.int64).max // 1_000_000
    for path, (lowest, highest, ascending, untimed) in zip(paths, ranges):
        if lowest is None and untimed == 0:
            continue  # nothing of it is in the window
        if untimed:
            why = f"{path}: {untimed} record(s) without a time"
        elif not ascending:
            why = f"{path}: its times step back"
        elif not (-limit <= lowest and highest <= limit):
            why = f"{path}: times beyond what pandas can hold"
        elif last_ns is not None and lowest * 1_000_000 <= last_ns:
            why = f"{path}: its times overlap those of the file before it"
        if why:
            break
        kept.append(path)
        divisions.append(_pd.Timestamp(lowest * 1_000_000))
        last_ns = highest * 1_000_000
    if why:
        _warnings.warn(f"divisions unknown: {why}", stacklevel=3)
        return paths, None
    if not kept:
        return paths, None
    return kept, divisions + [_pd.Timestamp(last_ns)]


def _frame(table, source, since, until, index, divisions, clock=None):
    since_ms, until_ms = _window(since, until, clock)
    found = _hosted(source, "source must be a path, a glob, a list of them "
                    "or a mapping")
    paths = [_os.path.abspath(_os.fsdecode(p)) for p, _host in found]
    host_of = dict(zip(paths, (host for _path, host in found)))
    if divisions:
        if table == "damage":
            raise ValueError("divisions: damage has no time to divide by")
        if index not in (None, "time"):
            raise ValueError("divisions are of the time index: "
                             f"index={index!r} cannot have them")
        index = "time"
    partition = _Partition(table, since_ms, until_ms,
                           list(dict.fromkeys(paths)),
                           list(dict.fromkeys(host_of[p] for p in paths)),
                           index)
    meta = partition.meta()
    known = None
    if divisions and paths:
        paths, known = _time_divisions(paths, since_ms, until_ms, _cores())
    if not paths:
        return _dd.from_pandas(meta, npartitions=1)
    items = [(path, host_of[path]) for path in paths]
    return _dd.from_map(partition, items, meta=meta, divisions=known,
                        label=f"dayfile-{table}s", enforce_metadata=False)


def marks(source, since=None, until=None, index=None, divisions=False,
          clock=None):
    """The mark records of `source` as a dask DataFrame, one partition per
    day file, columns as in Day.to_pandas().

    Parameters
    ----------
    source : str, bytes, os.PathLike, list, tuple or mapping
        As dayfile.read() takes it; the files are expanded here, to
        absolute paths.
    since, until : optional
        Keep since <= time < until, as dayfile.read() takes them (text
        read on `clock`, as dayfile.read() takes it), read here and
        applied in each partition.
    index : str, optional
        None, or a column to put in the index ("time").
    divisions : bool, optional
        True for a time index with known divisions (each file's least and
        greatest time, found by one scan of each file here), where they
        are guaranteed; else they stay unknown, with a warning. Files
        with nothing in the window are then left out.
    clock : str, optional
        As dayfile.read() takes it.

    Returns
    -------
    dask.dataframe.DataFrame
        One partition per day file.

    Raises
    ------
    OSError
        As dayfile.read() raises it for a source (FileNotFoundError where
        a folder or glob names no day file); files are read by the
        partitions, so one that cannot be read raises where they are
        computed (with `divisions`, here, where each file is scanned).
    TypeError
        If `source`, a path or host in it, a bound or `clock` is of a type
        not taken, or `index` not a str.
    ValueError
        If a bound or `clock` is refused as dayfile.read() refuses it,
        `index` names no column, or `divisions` is asked for with an index
        other than "time".

    Warns
    -----
    UserWarning
        With `divisions`, where they are not guaranteed: a file whose
        times step back, with records of no time, with times beyond what
        pandas can hold, or whose times overlap the next file's.
    """
    return _frame("mark", source, since, until, index, divisions, clock)


def closings(source, since=None, until=None, index=None, divisions=False,
             clock=None):
    """The closing records of `source`, as marks() gives the mark records.

    Parameters
    ----------
    source, since, until, index, divisions, clock
        As marks() takes them.

    Returns
    -------
    dask.dataframe.DataFrame
        One partition per day file, columns as in Day.to_pandas().

    Raises
    ------
    OSError, TypeError, ValueError
        As marks() raises them.

    Warns
    -----
    UserWarning
        As marks() warns, where the divisions are not guaranteed.
    """
    return _frame("closing", source, since, until, index, divisions, clock)


def damage(source, since=None, until=None, clock=None):
    """The damaged runs of `source` as a dask DataFrame, one partition per
    day file, columns as in Day.damage_frame().

    Parameters
    ----------
    source : str, bytes, os.PathLike, list, tuple or mapping
        As marks() takes it.
    since, until : optional
        Keep the runs dayfile.read() keeps with them, by the times of the
        records either side of each run in its file (read on `clock`, as
        dayfile.read() takes it), applied in each partition.
    clock : str, optional
        As dayfile.read() takes it.

    Returns
    -------
    dask.dataframe.DataFrame
        One partition per day file.

    Raises
    ------
    OSError
        As dayfile.read() raises it for a source (FileNotFoundError where
        a folder or glob names no day file); files are read by the
        partitions, so one that cannot be read raises where they are
        computed.
    TypeError
        If `source`, a path or host in it, a bound or `clock` is of a type
        not taken.
    ValueError
        If a bound or `clock` is refused as dayfile.read() refuses it.
    """
    return _frame("damage", source, since, until, None, False, clock)


class _StatsPartition:
    """The aggregates of one file: what a worker runs for stats()."""

    def __init__(self, every, by, since_ms, until_ms, hosts):
        self.every = every
        self.by = by
        self.since_ms = since_ms
        self.until_ms = until_ms
        self.hosts = hosts

    def __call__(self, path):
        frame = _stats(path, every=self.every, by=self.by,
                       since=_Bound(self.since_ms),
                       until=_Bound(self.until_ms), threads=1)
        if "host" in self.by:
            frame["host"] = frame["host"].cat.set_categories(self.hosts)
        return frame


def stats(source, every="1h", by=("kind", "host"), since=None, until=None,
          clock=None):
    """The aggregates of dayfile.stats() as a dask DataFrame, one partition
    per day file.

    Each partition holds the rows of its file alone, so a bucket that spans
    files (or a host's several files) has a row in each; combine them with
    a groupby (sum the counts and sums, take the least and greatest of the
    rest).

    Parameters
    ----------
    source : str, bytes, os.PathLike, list or tuple
        As day_files() takes it.
    every, by : optional
        As dayfile.stats() takes them, checked here.
    since, until, clock : optional
        As dayfile.stats() takes them, read here, as marks() reads them.

    Returns
    -------
    dask.dataframe.DataFrame
        The columns and index of dayfile.stats(); `host` has the same
        categories in every partition: the hosts of all the files.

    Raises
    ------
    OSError
        As day_files() raises it; files are read by the partitions, so one
        that cannot be read raises where they are computed.
    TypeError
        If `source`, `every`, `by`, a bound or `clock` is of a type not
        taken.
    ValueError
        If `every`, `by`, a bound or `clock` is refused as dayfile.stats()
        refuses it.
    """
    since_ms, until_ms = _window(since, until, clock)
    by = (by,) if isinstance(by, str) else tuple(by)
    _by(by)
    found = _core.sources([_os.fsencode(_os.path.abspath(_os.fsdecode(p)))
                           for p in day_files(source)])
    paths = [_os.fsdecode(path) for path, _c, _m, _h in found]
    hosts = sorted({_os.fsdecode(host) for _p, _c, _m, host in found})
    partition = _StatsPartition(every, by, since_ms, until_ms, hosts)
    _every_ms(every)  # refused here, not on a worker
    empty = {name: _np.empty(0, dtype) for name, dtype in _STATS_EMPTY}
    meta = _stats_frame(empty, "kind" in by, "host" in by)
    if "host" in by:
        meta["host"] = meta["host"].cat.set_categories(hosts)
    if not paths:
        return _dd.from_pandas(meta, npartitions=1)
    return _dd.from_map(partition, paths, meta=meta, label="dayfile-stats",
                        enforce_metadata=False)


# The core's columns of no rows, for the meta of stats().
_STATS_EMPTY = [("host", object), ("record", _np.uint8),
                ("kind", _np.uint8)] + [
    (name + suffix, dtype)
    for name in ["bucket_ms", "count"] + [
        f"{what}_value{i}" for what in ("sum", "min", "max")
        for i in range(1, 6)] + ["first_time_ms", "last_time_ms",
                                 "damage_runs", "damage_bytes"]
    for suffix, dtype in (("", _np.int64), ("_given", bool))]
