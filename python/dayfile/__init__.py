# SPDX-License-Identifier: MIT
"""Day files in Python: the records of one or many day files as numpy
structured arrays, read by the same framing and decoding as daycat.

    import dayfile
    day = dayfile.read("261222.txt")          # a path, a list, or a folder
    day.marks, day.closings, day.damage       # numpy structured arrays
    marks_df, closings_df = day.to_pandas()
"""
import datetime as _datetime
import math as _math
import os as _os
from fractions import Fraction as _Fraction

import numpy as _np

from . import _core
from . import _types

__all__ = ["Day", "read", "plot", "sqlite_extension", "MARK_DTYPE",
           "CLOSING_DTYPE", "DAMAGE_DTYPE"]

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

        # A file read twice is one category: its rows point at its first
        # place in `files`.
        categories = list(dict.fromkeys(self.files))
        first = {name: i for i, name in enumerate(categories)}
        code_of = _np.array([first[name] for name in self.files],
                            dtype=_np.int64)

        def frame(rows):
            columns = {}
            for name in rows.dtype.names:
                if name == "file":
                    columns[name] = pd.Categorical.from_codes(
                        code_of[rows["file"]],
                        categories=categories) if self.files else pd.Categorical([])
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
        return _clamp(_datetime64_ms(value))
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


# Milliseconds per unit of numpy.datetime64, as exact fractions.
_MS_PER_UNIT = {"W": 604800000, "D": 86400000, "h": 3600000, "m": 60000,
                "s": 1000, "ms": 1, "us": _Fraction(1, 10**3),
                "ns": _Fraction(1, 10**6), "ps": _Fraction(1, 10**9),
                "fs": _Fraction(1, 10**12), "as": _Fraction(1, 10**15)}
# The times a bound can name: a stored time is a signed 64-bit number, and
# the lowest one is the no-time value.
_LOWEST_MS, _HIGHEST_MS = -(2**63) + 1, 2**63 - 1


def _datetime64_ms(value):
    """value in milliseconds, exactly and rounded down, however far out."""
    unit, count = _np.datetime_data(value.dtype)
    ticks = int(value.astype(_np.int64)) * count
    if unit in ("Y", "M"):
        # Years and months are not of one length: counted through days,
        # where that cannot overflow; beyond it, past any stored time.
        if abs(ticks) > 10**8:
            return _HIGHEST_MS + 1 if ticks > 0 else _LOWEST_MS - 1
        days = int(_np.datetime64(ticks, unit).astype("datetime64[D]")
                   .astype(_np.int64))
        return days * 86400000
    return _math.floor(ticks * _MS_PER_UNIT[unit])


def _clamp(time_ms):
    """A bound beyond the stored times, held at their end: it keeps all of
    them or none, as it would if they went on."""
    return min(max(time_ms, _LOWEST_MS), _HIGHEST_MS)


def _paths(source):
    """The files `source` stands for: as shown (str, as os.fsdecode gives
    them) and as given to the core (bytes)."""
    if isinstance(source, (str, bytes, _os.PathLike)):
        sources = [source]
    elif isinstance(source, (list, tuple)):
        sources = list(source)
    else:
        raise TypeError("read() takes a path, a list of paths or a folder, "
                        f"not {type(source).__name__}")
    shown, raw = [], []
    for item in sources:
        if not isinstance(item, (str, bytes, _os.PathLike)):
            raise TypeError(f"a path must be a str, bytes or os.PathLike, "
                            f"not {type(item).__name__}")
        path = _os.fsencode(item)
        found = _core.day_files(path) if _core.is_directory(path) else [path]
        raw.extend(found)
        shown.extend(_os.fsdecode(p) for p in found)
    return shown, raw


def read(source, since=None, until=None):
    """Reads day files into a Day.

    source: a path (str, bytes or os.PathLike, any name os.listdir can
    give), a list of them, or a folder (its day files in name order). The
    path "-" is standard input, as for daycat; a file named "-" is read as
    "./-". since/until keep records with since <= time < until; once a
    bound is given, records with no time and damage are left out. A file
    that cannot be read raises OSError with the system's errno and the
    path; damage never raises, it is in Day.damage. Ctrl+C stops a read
    with KeyboardInterrupt."""
    since_ms = _time_ms(since, "since")
    until_ms = _time_ms(until, "until")
    paths, raw = _paths(source)
    marks, closings, damage = _core.read(raw, since_ms, until_ms)
    return Day(paths, marks.view(_types.MARK), closings.view(_types.CLOSING),
               damage.view(_types.DAMAGE))


def plot(day, ax=None):
    """Draws a picture of the day on `ax` (a new figure when None): marks
    per time bin stacked by kind, closing records as vertical lines, damage
    marked on the time axis. Returns the axes."""
    from ._plot import plot as _plot
    return _plot(day, ax)


def sqlite_extension():
    """The path of the SQLite extension that reads day files in SQL, for
    sqlite3.Connection.load_extension(); None where it is not installed.
    DAYFILE_SQLITE_EXTENSION names another."""
    from ._extension import PATHS
    for path in [_os.environ.get("DAYFILE_SQLITE_EXTENSION")] + PATHS:
        if path and _os.path.exists(path):
            return path
    return None
