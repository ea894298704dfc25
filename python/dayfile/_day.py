# SPDX-License-Identifier: MIT
"""Day: what read() found, as numpy structured arrays, and those arrays as
pandas frames with categorical files, hosts and kinds."""
import collections as _collections
import os as _os

import numpy as _np

from . import _core
from . import _types
from ._threading import _cores, _threads

_NO_TIME = -(2**63)

Frames = _collections.namedtuple("Frames", ["marks", "closings", "damage"],
                                 module="dayfile")
Frames.__doc__ = """Day.frames(): mark records, closing records and damaged runs."""


class Day:
    """What read() found: the files read, in order, and one numpy
    structured array per kind of entry, rows in file order. `file` in each
    row indexes `files`.

    Parameters
    ----------
    files : list of str
        The files the rows are of, in order.
    marks, closings, damage : numpy.ndarray
        The rows, of MARK_DTYPE, CLOSING_DTYPE and DAMAGE_DTYPE.
    hosts : sequence of str, optional
        Each file's host, parallel to `files`; None for the name of the
        folder each lies in.

    Raises
    ------
    ValueError
        If `hosts` is not as long as `files`.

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

    # Shown and pickled as the package's own, where it is offered.
    __module__ = "dayfile"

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
        """Entries of every kind.

        Returns
        -------
        int
            The mark and closing records and damaged runs, together.
        """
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

        Parameters
        ----------
        index : str, optional
            The name of a column ("time", say) to put in the index; None
            for a RangeIndex.
        threads : int, optional
            How many threads build the columns, 1 to 256; None for the
            cores this process may use.

        Returns
        -------
        marks, closings : pandas.DataFrame
            The mark records and the closing records.

        Raises
        ------
        TypeError
            If `index` is not a str or `threads` not an int.
        ValueError
            If `index` names no column or `threads` is out of range.
        """
        return (self._frame("mark", index, threads),
                self._frame("closing", index, threads))

    def damage_frame(self):
        """The damaged runs as a DataFrame.

        Returns
        -------
        pandas.DataFrame
            One row per run in file order: `file` and `host` (categorical,
            as in to_pandas), `offset`, `length`, `incomplete`,
            `time_before_ms` and `time_after_ms` (the times of the records
            before and after the run in its file, the no-time value where
            there is none or it has none), and the same as datetime64[ns],
            `time_before` and `time_after` (NaT there, as `time` is in
            to_pandas).
        """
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

        Raises
        ------
        TypeError, ValueError
            As `to_pandas` raises them.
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
    return pd.CategoricalDtype(list(_types.KIND_CATEGORIES))


def _code_dtype(categories):
    """The integer type pandas keeps the codes of that many categories in,
    so that it takes the codes as they are."""
    for dtype in (_np.int8, _np.int16, _np.int32):
        if categories < _np.iinfo(dtype).max:
            return _np.dtype(dtype)
    return _np.dtype(_np.int64)
