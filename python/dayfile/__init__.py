# SPDX-License-Identifier: MIT
"""Day files in Python: the records of one or many day files as numpy
structured arrays, read by the same framing and decoding as daycat.

    import dayfile
    day = dayfile.read("261222.txt")          # a path, a list, or a folder
    day.marks, day.closings, day.damage       # numpy structured arrays
    marks_df, closings_df = day.to_pandas()
"""
import datetime as _datetime
import os as _os

import numpy as _np

from . import _core
from . import _types

__all__ = ["Day", "read", "plot", "MARK_DTYPE", "CLOSING_DTYPE", "DAMAGE_DTYPE"]

MARK_DTYPE = _types.MARK
CLOSING_DTYPE = _types.CLOSING
DAMAGE_DTYPE = _types.DAMAGE

_EPOCH = _datetime.datetime(1970, 1, 1)
# The stored times pandas can hold in nanoseconds (1677 to 2262).
_NS_LIMIT_MS = (2**63 - 1) // 1_000_000


class Day:
    """What read() found: the files read, in order, and one array per kind
    of entry, rows in file order. `file` in each row indexes `files`."""

    def __init__(self, files, marks, closings, damage):
        self.files = files
        self.marks = marks
        self.closings = closings
        self.damage = damage

    def __repr__(self):
        return (f"<dayfile.Day: {len(self.files)} file(s), "
                f"{len(self.marks)} mark, {len(self.closings)} closing, "
                f"{len(self.damage)} damaged run(s)>")

    def to_pandas(self):
        """Two DataFrames, marks and closing records: `file` as the path
        (categorical) and `time` as a datetime column. A time pandas cannot
        hold (outside 1677 to 2262) and the no-time value are NaT there;
        `time_ms` keeps the stored value exactly."""
        import pandas as pd

        def frame(rows):
            columns = {}
            for name in rows.dtype.names:
                if name == "file":
                    columns[name] = pd.Categorical.from_codes(
                        rows["file"].astype(_np.int64),
                        categories=self.files) if self.files else pd.Categorical([])
                elif name == "time":
                    columns[name] = _to_nanoseconds(rows["time_ms"])
                elif name == "kind":
                    columns[name] = rows["kind"].astype(object)
                else:
                    columns[name] = rows[name]
            return pd.DataFrame(columns)

        return frame(self.marks), frame(self.closings)


def _to_nanoseconds(time_ms):
    ms = _np.asarray(time_ms, dtype=_np.int64)
    valid = (ms >= -_NS_LIMIT_MS) & (ms <= _NS_LIMIT_MS)
    ns = _np.full(ms.shape, _np.iinfo(_np.int64).min, dtype=_np.int64)  # NaT
    ns[valid] = ms[valid] * 1_000_000
    return ns.view("datetime64[ns]")


def _time_ms(value, name):
    """A bound as stored milliseconds: daycat's text, a datetime or date
    (naive: on the stored clock), or a numpy.datetime64."""
    if value is None:
        return None
    if isinstance(value, str):
        try:
            return _core.parse_time(value)
        except ValueError as error:
            raise ValueError(f"{name}: {error}") from None
    if isinstance(value, _np.datetime64):
        if _np.isnat(value):
            raise ValueError(f"{name}: NaT is not a time")
        return int(value.astype("datetime64[ms]").astype(_np.int64))
    if isinstance(value, _datetime.datetime):
        if value.tzinfo is not None:
            raise ValueError(f"{name}: day files keep no time zone; "
                             "give a naive datetime on the stored clock")
        delta = value - _EPOCH
        return (delta.days * 86400000 + delta.seconds * 1000
                + delta.microseconds // 1000)
    if isinstance(value, _datetime.date):
        return (value - _EPOCH.date()).days * 86400000
    raise TypeError(f"{name} must be a str, datetime.datetime, datetime.date "
                    f"or numpy.datetime64, not {type(value).__name__}")


def _paths(source):
    if isinstance(source, (str, _os.PathLike)):
        sources = [source]
    elif isinstance(source, (list, tuple)):
        sources = list(source)
    else:
        raise TypeError("read() takes a path, a list of paths or a folder, "
                        f"not {type(source).__name__}")
    paths = []
    for item in sources:
        if not isinstance(item, (str, _os.PathLike)):
            raise TypeError(f"a path must be a str or os.PathLike, not "
                            f"{type(item).__name__}")
        path = _os.fspath(item)
        if isinstance(path, bytes):
            path = _os.fsdecode(path)
        paths.extend(_core.day_files(path) if _core.is_directory(path)
                     else [path])
    return paths


def read(source, since=None, until=None):
    """Reads day files into a Day.

    source: a path, a list of paths, or a folder (its day files in name
    order). since/until keep records with since <= time < until; once a
    bound is given, records with no time and damage are left out. A file
    that cannot be read raises OSError; damage never raises, it is in
    Day.damage."""
    since_ms = _time_ms(since, "since")
    until_ms = _time_ms(until, "until")
    paths = _paths(source)
    marks, closings, damage = _core.read(paths, since_ms, until_ms)
    return Day(paths, marks.view(_types.MARK), closings.view(_types.CLOSING),
               damage.view(_types.DAMAGE))


def plot(day, ax=None):
    """Draws a picture of the day on `ax` (a new figure when None): marks
    per time bin stacked by kind, closing records as vertical lines, damage
    marked on the time axis. Returns the axes."""
    from ._plot import plot as _plot
    return _plot(day, ax)
