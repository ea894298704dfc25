# SPDX-License-Identifier: MIT
"""Day files in Python: the records of one or many day files as numpy
structured arrays, read by the same framing and decoding as daycat.

    import dayfile
    day = dayfile.read("261222.txt")          # a path, a list, or a folder
    day.marks, day.closings, day.damage       # numpy structured arrays
    marks_df, closings_df = day.to_pandas()
"""
import collections as _collections
import collections.abc as _collections_abc
import datetime as _datetime
import math as _math
import os as _os
from fractions import Fraction as _Fraction

import numpy as _np

from . import _core
from . import _types
from ._version import __version__

__all__ = ["Day", "Frames", "read", "stats", "plot", "sqlite_extension",
           "MARK_DTYPE",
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


Frames = _collections.namedtuple("Frames", ["marks", "closings", "damage"])
Frames.__doc__ = """Day.frames(): mark records, closing records and damaged runs."""


class Day:
    """What read() found: the files read, in order, and one numpy
    structured array per kind of entry, rows in file order. `file` in each
    row indexes `files`.

    Attributes
    ----------
    files : list of str
        The files read, in order.
    hosts : list of str
        Each file's host, parallel to `files`: the name of the folder it
        lies in ("" for standard input), or the key it was given under
        when read() was handed a mapping.
    marks, closings, damage : numpy.ndarray
        The rows, of MARK_DTYPE, CLOSING_DTYPE and DAMAGE_DTYPE.
    """

    def __init__(self, files, marks, closings, damage, hosts=None):
        self.files = files
        if hosts is None:
            hosts = [_os.fsdecode(_core.host_of(_os.fsencode(f)))
                     for f in files]
        if len(hosts) != len(files):
            raise ValueError(f"hosts: {len(hosts)} for {len(files)} file(s)")
        self.hosts = list(hosts)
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
        whose categories are the files read, followed by `host`, a
        categorical of each file's host (categories in the order the hosts
        first come), `kind` a categorical with the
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
        """The damaged runs as a DataFrame: `file` and `host` (categorical,
        as in to_pandas), `offset`, `length`, `incomplete`, `time_before_ms`
        and `time_after_ms` (the times of the records before and after the
        run in its file, the no-time value where there is none or it has
        none), and the same as datetime64[ns], `time_before` and
        `time_after` (NaT there, as `time` is in to_pandas)."""
        return self._frame("damage", None, 1)

    def frames(self, index=None, threads=None):
        """All three tables as DataFrames.

        Parameters
        ----------
        index, threads
            As for `to_pandas`; `index` applies to the mark and closing
            frames only.

        Returns
        -------
        Frames
            A named tuple ``(marks, closings, damage)``: the frames of
            `to_pandas` and `damage_frame`.
        """
        marks, closings = self.to_pandas(index=index, threads=threads)
        return Frames(marks, closings, self.damage_frame())

    def _frame(self, table, index, threads, categories=None, hosts=None):
        """One table as a frame; `categories` the files `file` may name
        (those read when None), `hosts` the hosts `host` may name."""
        import pandas as pd

        threads = _cores() if threads is None else _threads(threads)
        if index is not None and not isinstance(index, str):
            raise TypeError(f"index must be a column name, not "
                            f"{type(index).__name__}")
        rows, layout = {"mark": (self.marks, _types.MARK),
                        "closing": (self.closings, _types.CLOSING),
                        "damage": (self.damage, _types.DAMAGE)}[table]
        names = ["file", "host"] + list(layout.names[1:])
        if index is not None and index not in names:
            raise ValueError(f"index: no column {index!r}; the columns "
                             f"are {', '.join(names)}")
        # A file read twice is one category: its rows point at its first
        # place in `files`.
        if categories is None:
            categories = list(dict.fromkeys(self.files))
        place = {name: i for i, name in enumerate(categories)}
        code_of = _np.array([place[name] for name in self.files],
                            dtype=_np.int64)
        file_type = pd.CategoricalDtype(categories)
        code_dtype = _code_dtype(len(categories))
        if hosts is None:
            hosts = list(dict.fromkeys(self.hosts))
        host_place = {name: i for i, name in enumerate(hosts)}
        host_dtype = _code_dtype(len(hosts))
        host_of = _np.array([host_place[name] for name in self.hosts],
                            dtype=host_dtype)
        host_type = pd.CategoricalDtype(hosts)
        if rows.dtype != layout or not rows.flags.c_contiguous:
            rows = _np.ascontiguousarray(rows, dtype=layout)
        if table == "damage":
            arrays = [code_of[rows["file"]].astype(code_dtype)] + [
                _np.ascontiguousarray(rows[name]) for name in layout.names[1:]]
        else:
            # Contiguous columns that pandas takes as they are.
            arrays = _core.frame_columns(rows, getattr(_core.Table, table),
                                         code_of, code_dtype, threads)
        if table == "damage":
            names = list(layout.names) + ["time_before", "time_after"]
            arrays += [_nanoseconds(rows["time_before_ms"]),
                       _nanoseconds(rows["time_after_ms"])]
        else:
            names = layout.names
        columns = {}
        for name, array in zip(names, arrays):
            if name == "file":
                columns[name] = pd.Categorical.from_codes(array,
                                                          dtype=file_type)
                name, array = "host", pd.Categorical.from_codes(
                    _host_codes(rows, array, code_of, host_of, host_dtype),
                    dtype=host_type)
            elif name == "kind":
                array = pd.Categorical.from_codes(array, dtype=_kind_dtype())
            columns[name] = array
        if index is None:
            return pd.DataFrame(columns, copy=False)
        keys = pd.Index(columns.pop(index), name=index, copy=False)
        return pd.DataFrame(columns, index=keys, copy=False)


def _host_codes(rows, file_codes, code_of, host_of, host_dtype):
    """Each row's host code: by its file's category where each category is
    of one host (the contiguous codes just made), else by its file's place
    in `files` (a file given under two hosts)."""
    if len(host_of) and (host_of == host_of[0]).all():
        return _np.full(len(rows), host_of[0] if len(host_of) else 0,
                        dtype=host_dtype)
    by_category = _np.zeros(len(code_of) and code_of.max() + 1,
                            dtype=host_dtype)
    by_category[code_of] = host_of
    if (by_category[code_of] == host_of).all():
        return by_category.take(file_codes)
    return host_of[rows["file"]]


# Stored milliseconds pandas can hold as datetime64[ns] (1677 to 2262).
_NANOSECOND_LIMIT_MS = (2**63 - 1) // 1000000


def _nanoseconds(time_ms):
    """Stored milliseconds as datetime64[ns], NaT for the no-time value and
    for times beyond what nanoseconds hold."""
    shown = (time_ms >= -_NANOSECOND_LIMIT_MS) & (time_ms <= _NANOSECOND_LIMIT_MS)
    ns = _np.full(len(time_ms), _np.iinfo(_np.int64).min, dtype=_np.int64)
    ns[shown] = time_ms[shown] * 1000000
    return ns.view("M8[ns]")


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


# As many threads as daycat takes: more than any machine has cores for.
_MOST_THREADS = 256


def _threads(threads):
    if isinstance(threads, bool) or not isinstance(threads, int):
        raise TypeError(f"threads must be an int, not {type(threads).__name__}")
    if threads < 1:
        raise ValueError(f"threads must be at least 1, not {threads}")
    if threads > _MOST_THREADS:
        raise ValueError(f"threads: {threads} is more than {_MOST_THREADS}")
    return threads


def _clock(clock):
    """The clock's name as the core reads it: "local" for None."""
    if clock is None:
        return "local"
    if not isinstance(clock, str):
        raise TypeError(f"clock must be a str (local, utc or a zone name "
                        f"such as Asia/Tokyo), not {type(clock).__name__}")
    return _core.clock_name(clock)


def _time_ms(value, name, clock="local"):
    """A bound as stored milliseconds: daycat's text (read on `clock`), a
    datetime or date (naive: on the stored clock), or a numpy.datetime64."""
    if value is None:
        return None
    if isinstance(value, str):
        try:
            return _core.parse_time(value, clock=clock)
        except ValueError as error:
            raise ValueError(f"{name}: {error}") from None
    if isinstance(value, _np.datetime64):
        if _np.isnat(value):
            raise ValueError(f"{name}: NaT is not a time")
        return _datetime64_ms(value)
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


def _window(since, until, clock=None):
    """The bounds `since` and `until` (as read() takes them, text read on
    `clock`) as stored milliseconds the core takes. A bound beyond the
    stored times keeps all of them or none, as it would if they went on: a
    since after the last keeps nothing (an empty window at the end), an
    until after the last keeps every time, the last too (a since at the
    first in its place)."""
    clock = _clock(clock)
    since_ms = _time_ms(since, "since", clock)
    until_ms = _time_ms(until, "until", clock)
    if since_ms is not None:
        if since_ms > _HIGHEST_MS:
            return _HIGHEST_MS, _HIGHEST_MS
        since_ms = max(since_ms, _LOWEST_MS)
    if until_ms is not None:
        if until_ms > _HIGHEST_MS:
            return (_LOWEST_MS if since_ms is None else since_ms), None
        until_ms = max(until_ms, _LOWEST_MS)
    return since_ms, until_ms


def _items(source, takes):
    """The paths, globs or folders `source` names, in order; `takes` says
    what may be given, for the TypeError of anything else."""
    if isinstance(source, (str, bytes, _os.PathLike)):
        items = [source]
    elif isinstance(source, (list, tuple)):
        items = list(source)
    else:
        raise TypeError(f"{takes}, not {type(source).__name__}")
    for item in items:
        if not isinstance(item, (str, bytes, _os.PathLike)):
            raise TypeError(f"a path must be a str, bytes or os.PathLike, "
                            f"not {type(item).__name__}")
    return items


def _sources(items):
    """(path as bytes, host) of each day file `items` stand for, expanded
    as _day_files says."""
    found = _core.sources([_os.fsencode(item) for item in items])
    for path, code, message, _host in found:
        if code:
            raise OSError(code, message, _os.fsdecode(path))
    return [(path, _os.fsdecode(host)) for path, _code, _message, host in found]


def _day_files(items):
    """The day files `items` stand for, expanded as daycat expands its
    inputs, as paths in bytes: a file is itself, a folder its day files in
    name order, a glob (in any component) its matches in name order. A
    folder named that holds no day file, a glob that matches none, or a
    folder that cannot be listed raises OSError with the path (for the
    first two FileNotFoundError, "no day files"); folders that a glob
    matched and that hold none are passed over."""
    return [path for path, _host in _sources(items)]


_TAKES = "read() takes a path, a list of paths, a folder or a mapping"


def _hosted(source, takes=_TAKES):
    """(path as bytes, host) of each file `source` stands for: its folder's
    name is each file's host, or, for a mapping {host: path_or_paths}, the
    key it is given under, the hosts in the mapping's order."""
    if isinstance(source, _collections_abc.Mapping):
        found = []
        for host, paths in source.items():
            if not isinstance(host, str):
                raise TypeError(f"a host must be a str, not "
                                f"{type(host).__name__}")
            found += [(path, host) for path, _folder in
                      _sources(_items(paths, takes))]
        return found
    return _sources(_items(source, takes))


def _paths(source):
    """The files `source` stands for: as shown (str, as os.fsdecode gives
    them), as given to the core (bytes), and their hosts."""
    found = _hosted(source)
    raw = [path for path, _host in found]
    return ([_os.fsdecode(p) for p in raw], raw,
            [host for _path, host in found])


def read(source, since=None, until=None, threads=None, clock=None):
    """Reads day files into a Day.

    source: a path (str, bytes or os.PathLike, any name os.listdir can
    give), a folder (its day files in name order), a glob in any
    component ("/srv/host*/2612*.txt"), or a list or tuple of them, each
    expanded as daycat expands its inputs; or a mapping {host: source}
    of any of these, for folders not named after their hosts, whose keys
    are the files' hosts (Day.hosts). The path "-" is standard
    input, as for daycat; a file named "-" is read as "./-". A folder
    named that holds no day file, or a glob that matches none, raises
    FileNotFoundError ("no day files").
    since, until: keep the records with since <= time < until. Each may
    be text as daycat takes it ("2026-12-22T10:00", "10:00" for today,
    "today", "yesterday 23:00", "now", "@1797935415", "-1h30m", "2 days
    ago": read on the clock `clock` names), a naive
    datetime.datetime or datetime.date (on the stored clock) or a
    numpy.datetime64; one past every time a day file can hold keeps all
    of them or none. Once a bound is given, records with no time are left
    out, and damage is kept where the span between the times of the
    records either side of it (unbounded at a file's start or end, or
    beside a record with no time) reaches the window, as daycat keeps it.
    threads: how many threads read, each file cut into parts so that even
    one large file is read on all of them; None for the cores this
    process may use, 1 for one file after another, 256 at most. The
    result is the same whatever the number: rows in file order.
    clock: the zone whose clock the day files keep, for text bounds from
    now or by day: "local" (this machine's; None), "utc", or a zone name
    such as "Asia/Tokyo" from the system's zone files, as daycat's
    --clock takes it. A name it cannot read raises ValueError.

    A file that cannot be read raises OSError with the system's errno,
    the reading layer's message and the path; damage never raises, it is
    in Day.damage. Ctrl+C stops a read with KeyboardInterrupt, on
    whichever thread it runs while Python's own Ctrl+C handler is in
    place."""
    since_ms, until_ms = _window(since, until, clock)
    threads = _cores() if threads is None else _threads(threads)
    paths, raw, hosts = _paths(source)
    marks, closings, damage = _core.read(raw, since_ms, until_ms, threads)
    return Day(paths, marks.view(_types.MARK), closings.view(_types.CLOSING),
               damage.view(_types.DAMAGE), hosts)


def plot(day, ax=None, value=None):
    """Draws a picture of a Day on `ax` (a new figure when None): mark
    records per time bin stacked by kind, closing records as lines (ticks
    along the top once there are many), damage as triangles on the time
    axis. Records with no time, times a calendar cannot show and lone
    times far from the rest are left out of the axis and counted in the
    title.

    A Day of several hosts (Day.hosts), drawn on a new figure, is one row
    of panels per host on one time axis, each with its own damage, up to
    8 hosts; past that, one panel of them all, the count of hosts in its
    title.

    value: a field ("value1" to "value5", "number") whose mean per bin is
    drawn over time in a panel below: one line per kind of mark record,
    or one of closing records for value5, which only they hold.
    Returns the axes of the counts (the first host's where there are
    rows per host: the figure's axes hold the others)."""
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


from ._stats import stats  # noqa: E402  (it uses the helpers above)
