# SPDX-License-Identifier: MIT
"""dayfile.stats: aggregates of day files per bucket of time, host and kind,
computed by the compiled core where the bytes are, on every core, as daycat
--stats and SQL's dayfile_stats compute them."""
import datetime as _datetime
import os as _os

import numpy as _np

from . import _core
from ._sources import _items, _sources
from ._threading import _cores, _threads
from ._times import _MS_PER_UNIT, _window
from ._types import KIND_CATEGORIES

_RECORDS = ("mark", "closing", "damage")
_BY = ("kind", "host")


def _every_ms(every):
    """A bucket width as milliseconds; 0 for one bucket over the whole
    range."""
    if every is None:
        return 0
    if isinstance(every, str):
        return _core.parse_width(every)
    if hasattr(every, "to_timedelta64"):  # pandas.Timedelta, to the ns
        every = every.to_timedelta64()
    if isinstance(every, _datetime.timedelta):
        ms, rest = divmod(every // _datetime.timedelta(microseconds=1), 1000)
        if rest or ms <= 0:
            raise ValueError(f"every: {every} is not a whole number of "
                             "milliseconds above 0")
        return ms
    if isinstance(every, _np.timedelta64):
        if _np.isnat(every):
            raise ValueError("every: NaT is not a width")
        unit, count = _np.datetime_data(every.dtype)
        if unit not in _MS_PER_UNIT:  # years and months: through days
            return _every_ms(every.astype("timedelta64[us]").item())
        # Exactly, so that a fraction of a millisecond is refused.
        ms = int(every.astype(_np.int64)) * count * _MS_PER_UNIT[unit]
        if ms != int(ms) or ms <= 0:
            raise ValueError(f"every: {every} is not a whole number of "
                             "milliseconds above 0")
        return int(ms)
    if isinstance(every, bool) or not isinstance(every, int):
        raise TypeError("every must be a width as text (\"1h\"), a timedelta "
                        "or milliseconds as an int, not "
                        f"{type(every).__name__}")
    if every <= 0:
        raise ValueError(f"every: {every} ms is not above 0")
    return every


def _by(by):
    if isinstance(by, str):
        by = (by,)
    by = tuple(by)
    for name in by:
        if name not in _BY:
            raise ValueError(f"by: {name!r} is not one of 'kind', 'host'")
    return "kind" in by, "host" in by


def stats(source, every="1h", by=("kind", "host"), since=None, until=None,
          threads=None, clock=None):
    """Aggregates of the records of day files as a DataFrame: one row per
    bucket of time, host, record type and kind.

    Parameters
    ----------
    source : str, bytes, os.PathLike, list or tuple
        As read() takes it (paths, folders, globs, or a list of them), but
        not a mapping.
    every : str, datetime.timedelta, numpy.timedelta64, int or None, optional
        The buckets' width: "1m", "10m", "1h", "1d" (a whole number of ms,
        s, m, h, d or w), a timedelta of whole milliseconds or
        milliseconds as an int; None for one bucket over the whole range.
        A bucket holds the stored times t with floor(t / width) * width
        as its start, so a day starts at the stored clock's midnight; a
        bucket with nothing in it has no row.
    by : str or sequence of str, optional
        What rows are told apart by besides the bucket and the record
        type: "kind", "host" (the folder a day file lies in), both (the
        default) or () for neither.
    since, until : optional
        As read() takes them; a damaged run counts where the span from the
        record before it in its file to the record after it reaches the
        window.
    threads, clock : optional
        As read() takes them (`clock` says which zone the stored clock is
        in, for since and until given as relative or day-based text;
        buckets are of the stored times as they are).

    Returns
    -------
    pandas.DataFrame
        The index is `bucket` (datetime64[ns], the bucket's start; NaT for
        records with no time, one bucket over the whole range, and times
        pandas cannot hold). Columns: host and kind (categoricals; missing
        where not told apart, and kind on closing and damage rows),
        bucket_ms, record (mark, closing or damage), count,
        sum_value1..5, min_value1..5, max_value1..5 (missing where a
        record has no such field), first_time_ms and last_time_ms (the
        least and greatest time), damage_runs and damage_bytes (on damage
        rows). Sums are exact: a sum beyond 64 bits is a Python int in a
        column of objects.

    Raises
    ------
    OSError
        As read() raises it for the files of `source`
        (FileNotFoundError where a folder or glob names no day file).
    TypeError
        If `source`, `every`, `by`, a bound, `threads` or `clock` is of a
        type not taken.
    ValueError
        If `every` is not a width above 0 in whole milliseconds, `by`
        names something other than "kind" and "host", or a bound,
        `threads` or `clock` is refused as read() refuses it.
    """
    import pandas  # noqa: F401  (where it is missing, say so before reading)

    every_ms = _every_ms(every)
    by_kind, by_host = _by(by)
    since_ms, until_ms = _window(since, until, clock)
    threads = _cores() if threads is None else _threads(threads)
    items = _items(source, "stats() takes a path, a list of paths or a "
                   "folder")
    found = _sources(items)
    columns = _core.stats([path for path, _host in found],
                          [_os.fsencode(host) for _path, host in found],
                          every_ms, by_kind, by_host, since_ms, until_ms,
                          threads)
    return _frame(columns, by_kind, by_host)


def _nullable(values, given):
    """A column of pandas' nullable integers, or objects where a sum
    outgrew 64 bits."""
    import pandas as pd
    if isinstance(values, list):
        return pd.array([v if g else None for v, g in zip(values, given)],
                        dtype=object)
    return pd.arrays.IntegerArray(values, ~given)


def _frame(columns, by_kind, by_host):
    import pandas as pd

    hosts = [_os.fsdecode(h) for h in columns.pop("host")]
    host_type = pd.CategoricalDtype(sorted(set(hosts)))
    host = pd.Categorical(hosts if by_host else [None] * len(hosts),
                          dtype=host_type if by_host else
                          pd.CategoricalDtype([]))
    letters = columns.pop("kind")
    kind = pd.Categorical.from_codes(
        _np.array([KIND_CATEGORIES.index(chr(c)) if c else -1
                   for c in letters], dtype=_np.int8),
        dtype=pd.CategoricalDtype(list(KIND_CATEGORIES)))
    record = pd.Categorical.from_codes(
        columns.pop("record").astype(_np.int8),
        dtype=pd.CategoricalDtype(list(_RECORDS)))
    out = {"host": host}
    bucket_ms = columns["bucket_ms"]
    bucket_given = columns["bucket_ms_given"]
    for name in ("bucket_ms", "record", "kind", "count"):
        if name == "record":
            out[name] = record
        elif name == "kind":
            out[name] = kind
        else:
            out[name] = _nullable(columns[name], columns[name + "_given"])
    for what in ("sum", "min", "max"):
        for i in range(1, 6):
            name = f"{what}_value{i}"
            out[name] = _nullable(columns[name], columns[name + "_given"])
    for name in ("first_time_ms", "last_time_ms", "damage_runs",
                 "damage_bytes"):
        out[name] = _nullable(columns[name], columns[name + "_given"])
    # Bucket starts pandas can hold as nanoseconds; NaT for the rest.
    lowest, highest = -(2**63) // 10**6 + 1, (2**63 - 1) // 10**6
    shown = bucket_given & (bucket_ms >= lowest) & (bucket_ms <= highest)
    ns = _np.where(shown, bucket_ms, 0).astype(_np.int64) * 10**6
    index = pd.DatetimeIndex(
        _np.where(shown, ns, _np.iinfo(_np.int64).min).view("datetime64[ns]"),
        name="bucket")
    return pd.DataFrame(out, index=index)
