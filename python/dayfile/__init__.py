# SPDX-License-Identifier: MIT
"""Day files in Python: the records of one or many day files as numpy
structured arrays, read by the same framing and decoding as daycat.

    import dayfile
    day = dayfile.read("261222.txt")          # a path, a list, or a folder
    day.marks, day.closings, day.damage       # numpy structured arrays
    marks_df, closings_df = day.to_pandas()
"""
import os as _os

from . import _core
from . import _types
from ._day import Day, Frames
from ._sources import _paths
from ._stats import stats
from ._threading import _cores, _threads
from ._times import _window
from ._version import __version__

__all__ = ["Day", "Frames", "read", "stats", "plot", "sqlite_extension",
           "MARK_DTYPE",
           "CLOSING_DTYPE", "DAMAGE_DTYPE", "KIND_CATEGORIES", "__version__"]

MARK_DTYPE = _types.MARK
CLOSING_DTYPE = _types.CLOSING
DAMAGE_DTYPE = _types.DAMAGE
KIND_CATEGORIES = _types.KIND_CATEGORIES


def read(source, since=None, until=None, threads=None, clock=None):
    """Reads day files into a Day.

    Parameters
    ----------
    source : str, bytes, os.PathLike, list, tuple or mapping
        A path (any name os.listdir can give), a folder (its day files in
        name order), a glob in any component ("/srv/host*/2612*.txt"), or
        a list or tuple of them, each expanded as daycat expands its
        inputs; or a mapping {host: source} of any of these, for folders
        not named after their hosts, whose keys are the files' hosts
        (Day.hosts). The path "-" is standard input, as for daycat; a
        file named "-" is read as "./-".
    since, until : str, datetime, date or numpy.datetime64, optional
        Keep the records with since <= time < until. Each may be text as
        daycat takes it ("2026-12-22T10:00", "10:00" for today, "today",
        "yesterday 23:00", "now", "@1797935415", "-1h30m", "2 days ago":
        read on the clock `clock` names), a naive datetime.datetime or
        datetime.date (on the stored clock) or a numpy.datetime64; one
        past every time a day file can hold keeps all of them or none.
        Once a bound is given, records with no time are left out, and
        damage is kept where the span between the times of the records
        either side of it (unbounded at a file's start or end, or beside
        a record with no time) reaches the window, as daycat keeps it.
    threads : int, optional
        How many threads read, each file cut into parts so that even one
        large file is read on all of them; None for the cores this
        process may use, 1 for one file after another, 256 at most. The
        result is the same whatever the number: rows in file order.
    clock : str, optional
        The zone whose clock the day files keep, for text bounds from now
        or by day: "local" (this machine's; None), "utc", or a zone name
        such as "Asia/Tokyo" from the system's zone files, as daycat's
        --clock takes it.

    Returns
    -------
    Day
        The files read and their rows. Damage never raises: it is in
        Day.damage.

    Raises
    ------
    FileNotFoundError
        If a folder named holds no day file or a glob matches none ("no
        day files").
    OSError
        If a file cannot be read or a folder cannot be listed: the
        system's errno, the reading layer's message and the path.
    TypeError
        If `source` or a path in it, a host of a mapping, a bound,
        `threads` or `clock` is of a type not taken.
    ValueError
        If a bound cannot be read as a time (or is NaT, or a datetime
        with a time zone), `threads` is below 1 or above 256, or `clock`
        names no zone that can be read.
    KeyboardInterrupt
        On Ctrl+C, which stops a read on whichever thread it runs while
        Python's own Ctrl+C handler is in place.
    """
    since_ms, until_ms = _window(since, until, clock)
    threads = _cores() if threads is None else _threads(threads)
    paths, raw, hosts = _paths(source)
    marks, closings, damage = _core.read(raw, since_ms, until_ms, threads)
    return Day(paths, marks.view(_types.MARK), closings.view(_types.CLOSING),
               damage.view(_types.DAMAGE), hosts)


def plot(day, ax=None, value=None):
    """Draws a picture of a Day with matplotlib.

    Mark records per time bin stacked by kind, closing records as lines
    (ticks along the top once there are many), damage as triangles on the
    time axis. Records with no time, times a calendar cannot show and lone
    times far from the rest are left out of the axis and counted in the
    title.

    A Day of several hosts (Day.hosts), drawn on a new figure, is one row
    of panels per host on one time axis, each with its own damage, up to
    8 hosts; past that, one panel of them all, the count of hosts in its
    title.

    Parameters
    ----------
    day : Day
        What to draw.
    ax : matplotlib.axes.Axes, optional
        Where to draw; None for a new figure.
    value : str, optional
        A field ("value1" to "value5", "number") whose mean per bin is
        drawn over time in a panel below (on a twin axis of `ax` where one
        is given): one line per kind of mark record, or one of closing
        records for value5, which only they hold.

    Returns
    -------
    matplotlib.axes.Axes
        The axes of the counts (the first host's where there are rows per
        host: the figure's axes hold the others).

    Raises
    ------
    ValueError
        If `value` names no field of the mark or closing records.
    """
    from ._plot import plot as _plot
    return _plot(day, ax, value)


def sqlite_extension():
    """The SQLite extension that reads day files in SQL.

    Returns
    -------
    str or None
        The path of the extension, for
        sqlite3.Connection.load_extension(): the one the environment
        variable DAYFILE_SQLITE_EXTENSION names where that exists, else
        the one built or installed with the package; None where there is
        none.
    """
    from ._extension import PATHS
    for path in [_os.environ.get("DAYFILE_SQLITE_EXTENSION")] + PATHS:
        if path and _os.path.exists(path):
            return path
    return None
