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
from ._version import __version__

__all__ = ["Day", "read", "plot", "sqlite_extension", "MARK_DTYPE",
           "CLOSING_DTYPE", "DAMAGE_DTYPE", "KIND_CATEGORIES", "__version__"]

MARK_DTYPE = _types.MARK
CLOSING_DTYPE = _types.CLOSING
DAMAGE_DTYPE = _types.DAMAGE

_EPOCH = _datetime.datetime(1970, 1, 1)


KIND_CATEGORIES = tuple(_core.KIND_CATEGORIES)
_NO_TIME = -(2**63)


def _cores():
    """The cores this process may run on."""
    try:
        return len(_os.sched_getaffinity(0))
    except AttributeError:  # not on Linux
        return _os.cpu_count() or 1


class Day:
    """What read() found: the files read, in order, and one numpy
    structured array per kind of entry, rows in file order. `file` in each
    row indexes `files`."""

    def __init__(self, files, marks, closings, damage):
        self.files = files
        self.marks = marks
        self.closings = closings
        self.damage = damage

    def __len__(self):
        """Entries of every kind: mark and closing records and damaged runs."""
        return len(self.marks) + len(self.closings) + len(self.damage)

    def __repr__(self):
        return (f"<dayfile.Day: {len(self.files)} file(s), "
                f"{len(self.marks)} mark, {len(self.closings)} closing, "
                f"{len(self.damage)} damaged run(s)>")

    def _repr_html_(self):
        import html
        counts = "".join(
            f"<tr><th>{name}</th><td>{len(rows):,}</td></tr>"
            for name, rows in (("mark records", self.marks),
                               ("closing records", self.closings),
                               ("damaged runs", self.damage)))
        times = _np.concatenate([self.marks["time_ms"],
                                 self.closings["time_ms"]])
        times = times[times != _NO_TIME]
        window = ""
        if len(times):
            window = ("<tr><th>times</th><td>"
                      f"{_core.format_time(int(times.min()))} to "
                      f"{_core.format_time(int(times.max()))}</td></tr>")
        shown = [html.escape(name) for name in self.files[:3]]
        if len(self.files) > 3:
            shown.append(f"and {len(self.files) - 3} more")
        return (f"<table><caption>dayfile.Day: {len(self.files)} file(s): "
                f"{', '.join(shown)}</caption>{counts}{window}</table>")

    def to_pandas(self, index=None, threads=None):
        """Two DataFrames, mark records and closing records, one row per
        record in file order.

        The columns are those of the arrays, but `file` is a categorical
        whose categories are the files read, `kind` a categorical with the
        fixed categories A, B, M, T, X, and `time` is datetime64[ns]: a
        time pandas cannot hold (outside 1677 to 2262) and the no-time
        value are NaT there, while `time_ms` keeps the stored value.

        index: None for a RangeIndex, or the name of a column ("time", say)
        to put in the index in its place.
        threads: how many threads build the columns; None for the cores
        this process may use."""
        return (self._frame("mark", index, threads),
                self._frame("closing", index, threads))

    def damage_frame(self):
        """The damaged runs as a DataFrame: `file` (categorical, as in
        to_pandas), `offset`, `length` and `incomplete`."""
        return self._frame("damage", None, 1)

    def _frame(self, table, index, threads, categories=None):
        """One table as a frame; `categories` the files `file` may name
        (those read when None)."""
        import pandas as pd

        threads = _cores() if threads is None else _threads(threads)
        if index is not None and not isinstance(index, str):
            raise TypeError(f"index must be a column name, not "
                            f"{type(index).__name__}")
        rows, layout = {"mark": (self.marks, _types.MARK),
                        "closing": (self.closings, _types.CLOSING),
                        "damage": (self.damage, _types.DAMAGE)}[table]
        if index is not None and index not in layout.names:
            raise ValueError(f"index: no column {index!r}; the columns "
                             f"are {', '.join(layout.names)}")
        # A file read twice is one category: its rows point at its first
        # place in `files`.
        if categories is None:
            categories = list(dict.fromkeys(self.files))
        place = {name: i for i, name in enumerate(categories)}
        code_of = _np.array([place[name] for name in self.files],
                            dtype=_np.int64)
        file_type = pd.CategoricalDtype(categories)
        code_dtype = _code_dtype(len(categories))
        if rows.dtype != layout or not rows.flags.c_contiguous:
            rows = _np.ascontiguousarray(rows, dtype=layout)
        if table == "damage":
            arrays = [code_of[rows["file"]].astype(code_dtype)] + [
                _np.ascontiguousarray(rows[name]) for name in layout.names[1:]]
        else:
            # Contiguous columns that pandas takes as they are.
            arrays = _core.frame_columns(rows, table, code_of, code_dtype,
                                         threads)
        columns = {}
        for name, array in zip(layout.names, arrays):
            if name == "file":
                array = pd.Categorical.from_codes(array, dtype=file_type)
            elif name == "kind":
                array = pd.Categorical.from_codes(array, dtype=_kind_dtype())
            columns[name] = array
        if index is None:
            return pd.DataFrame(columns, copy=False)
        keys = pd.Index(columns.pop(index), name=index, copy=False)
        return pd.DataFrame(columns, index=keys, copy=False)


def _kind_dtype():
    import pandas as pd
    return pd.CategoricalDtype(list(KIND_CATEGORIES))


def _code_dtype(categories):
    """The integer type pandas keeps the codes of that many categories in,
    so that it takes the codes as they are."""
    for dtype in (_np.int8, _np.int16, _np.int32):
        if categories < _np.iinfo(dtype).max:
            return _np.dtype(dtype)
    return _np.dtype(_np.int64)


def _threads(threads):
    if isinstance(threads, bool) or not isinstance(threads, int):
        raise TypeError(f"threads must be an int, not {type(threads).__name__}")
    if threads < 1:
        raise ValueError(f"threads must be at least 1, not {threads}")
    return threads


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


def read(source, since=None, until=None, threads=None):
    """Reads day files into a Day.

    source: a path (str, bytes or os.PathLike, any name os.listdir can
    give), a list or tuple of them, or a folder (its day files in name
    order). The path "-" is standard input, as for daycat; a file named
    "-" is read as "./-".
    since, until: keep the records with since <= time < until. Each may
    be text as daycat takes it ("2026-12-22T10:00", "10:00" for today,
    "today", "yesterday", "now", "-1h", "2 days ago": relative to this
    machine's local clock read as the stored clock), a naive
    datetime.datetime or datetime.date (on the stored clock) or a
    numpy.datetime64. Once a bound is given, records with no time and
    damage are left out.
    threads: how many files are read at once, each by a thread of its
    own; None for the cores this process may use, 1 for one file after
    another. The result is the same whatever the number: rows in file
    order.

    A file that cannot be read raises OSError with the system's errno,
    the reading layer's message and the path; damage never raises, it is
    in Day.damage. Ctrl+C stops a read with KeyboardInterrupt."""
    since_ms = _time_ms(since, "since")
    until_ms = _time_ms(until, "until")
    threads = _cores() if threads is None else _threads(threads)
    paths, raw = _paths(source)
    marks, closings, damage = _core.read(raw, since_ms, until_ms, threads)
    return Day(paths, marks.view(_types.MARK), closings.view(_types.CLOSING),
               damage.view(_types.DAMAGE))


def plot(day, ax=None, value=None):
    """Draws a picture of a Day on `ax` (a new figure when None): mark
    records per time bin stacked by kind, closing records as lines (ticks
    along the top once there are many), damage as triangles on the time
    axis. Records with no time, times a calendar cannot show and lone
    times far from the rest are left out of the axis and counted in the
    title.

    value: a field ("value1" to "value5", "number") whose mean per bin is
    drawn over time in a panel below: one line per kind of mark record,
    or one of closing records for value5, which only they hold.
    Returns the axes of the counts."""
    from ._plot import plot as _plot
    return _plot(day, ax, value)


def sqlite_extension():
    """The path of the SQLite extension that reads day files in SQL, for
    sqlite3.Connection.load_extension(); None where it is not installed.
    DAYFILE_SQLITE_EXTENSION names another."""
    from ._extension import PATHS
    for path in [_os.environ.get("DAYFILE_SQLITE_EXTENSION")] + PATHS:
        if path and _os.path.exists(path):
            return path
    return None
