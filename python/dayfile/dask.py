# SPDX-License-Identifier: MIT
"""Day files as dask DataFrames, one partition per day file, for data that
outgrow one process:

    import dayfile.dask
    marks = dayfile.dask.marks("/srv/host*/", since="2026-12-01")
    marks.groupby("kind").size().compute()

Each reader takes a folder (its day files), a glob, a file or a list of
them, expanded here to absolute paths, so that workers started anywhere
read the same files. The frames are those of Day.to_pandas(): `kind` and
`file` are categoricals whose categories are known and the same in every
partition (the files of all partitions). The workers need the dayfile
package and the files at the same paths.
"""
import glob as _glob
import os as _os
import warnings as _warnings
from concurrent.futures import ThreadPoolExecutor as _ThreadPoolExecutor

import numpy as _np
import pandas as _pd
import dask.dataframe as _dd

from . import Day as _Day
from . import _cores, _core, _time_ms, _types
from . import read as _read

__all__ = ["marks", "closings", "damage", "day_files"]


def day_files(source):
    """The absolute paths `source` stands for, in order: a folder's day
    files in name order, a glob's matches in name order, a file as it is;
    a list or tuple of any of these, each expanded in turn."""
    if isinstance(source, (list, tuple)):
        items = list(source)
    elif isinstance(source, (str, bytes, _os.PathLike)):
        items = [source]
    else:
        raise TypeError("source must be a path, a glob or a list of them, "
                        f"not {type(source).__name__}")
    paths = []
    for item in items:
        if not isinstance(item, (str, bytes, _os.PathLike)):
            raise TypeError(f"a path must be a str, bytes or os.PathLike, "
                            f"not {type(item).__name__}")
        item = _os.fsdecode(item)
        raw = _os.fsencode(item)
        if _core.is_directory(raw):
            found = [_os.fsdecode(p) for p in _core.day_files(raw)]
        elif _glob.has_magic(item) and not _os.path.lexists(item):
            found = sorted(_glob.glob(item))
            if not found:
                raise FileNotFoundError(2, "no file matches", item)
            expanded = []
            for match in found:
                if _core.is_directory(_os.fsencode(match)):
                    expanded += [_os.fsdecode(p) for p in
                                 _core.day_files(_os.fsencode(match))]
                else:
                    expanded.append(match)
            found = expanded
        else:
            found = [item]
        paths += [_os.path.abspath(p) for p in found]
    return paths


class _Partition:
    """Reads one file into the frame of one table: what a worker runs."""

    def __init__(self, table, since_ms, until_ms, categories, index):
        self.table = table
        self.since_ms = since_ms
        self.until_ms = until_ms
        self.categories = categories
        self.index = index

    def frame(self, day):
        return day._frame(self.table, self.index, 1, self.categories)

    def __call__(self, path):
        day = _read(path, since=_Bound(self.since_ms),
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


def _frame(table, source, since, until, index, divisions):
    since_ms = _time_ms(since, "since")
    until_ms = _time_ms(until, "until")
    paths = day_files(source)
    if divisions:
        if table == "damage":
            raise ValueError("divisions: damage has no time to divide by")
        if index not in (None, "time"):
            raise ValueError("divisions are of the time index: "
                             f"index={index!r} cannot have them")
        index = "time"
    partition = _Partition(table, since_ms, until_ms,
                           list(dict.fromkeys(paths)), index)
    meta = partition.meta()
    known = None
    if divisions and paths:
        paths, known = _time_divisions(paths, since_ms, until_ms, _cores())
    if not paths:
        return _dd.from_pandas(meta, npartitions=1)
    return _dd.from_map(partition, paths, meta=meta, divisions=known,
                        label=f"dayfile-{table}s", enforce_metadata=False)


def marks(source, since=None, until=None, index=None, divisions=False):
    """The mark records of `source` as a dask DataFrame, one partition per
    day file, columns as in Day.to_pandas().

    since, until: keep since <= time < until, as read() takes them;
    applied in each partition.
    index: None, or a column to put in the index ("time").
    divisions: True for a time index with known divisions (each file's
    least and greatest time, found by one scan of each file here), where
    they are guaranteed; else they stay unknown, with a warning. Files
    with nothing in the window are then left out."""
    return _frame("mark", source, since, until, index, divisions)


def closings(source, since=None, until=None, index=None, divisions=False):
    """The closing records of `source`, as marks() gives the mark records."""
    return _frame("closing", source, since, until, index, divisions)


def damage(source):
    """The damaged runs of `source`: file, offset, length, incomplete."""
    return _frame("damage", source, None, None, None, False)
