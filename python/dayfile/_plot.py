# SPDX-License-Identifier: MIT
"""A picture of the day: what an operator looks at instead of reading."""
import os

import numpy as np

KINDS = "ABMTX"
COLOURS = {"A": "#4c72b0", "B": "#55a868", "M": "#c44e52", "T": "#8172b2",
           "X": "#937860"}
# Times a calendar axis can show (years 1 to 9999); others are not drawn.
_FIRST_MS = -62135596800000
_LAST_MS = 253402300799999
# Bins to choose from, smallest first: the first that gives at most
# _MOST_BINS over the span is used.
_BINS_MS = [1000, 10000, 60000, 300000, 900000, 3600000, 6 * 3600000,
            86400000, 7 * 86400000, 30 * 86400000, 365 * 86400000]
_MOST_BINS = 240


def _drawable(time_ms):
    return (time_ms >= _FIRST_MS) & (time_ms <= _LAST_MS)


def choose_bin(span_ms):
    for size in _BINS_MS:
        if span_ms / size <= _MOST_BINS:
            return size
    return int(np.ceil(span_ms / _MOST_BINS))


def _describe_bin(size):
    for unit, ms in (("day", 86400000), ("hour", 3600000), ("minute", 60000),
                     ("second", 1000)):
        if size % ms == 0:
            count = size // ms
            return unit if count == 1 else f"{count} {unit}s"
    return f"{size} ms"


def _damage_times(day):
    """Each damaged run at the time of the record before it in its file (or
    after it, at the start of a file); NaN where its file has no time."""
    records = np.concatenate([
        day.marks[["file", "offset", "time_ms"]].astype(
            [("file", "<u4"), ("offset", "<u8"), ("time_ms", "<i8")]),
        day.closings[["file", "offset", "time_ms"]].astype(
            [("file", "<u4"), ("offset", "<u8"), ("time_ms", "<i8")])])
    records = records[_drawable(records["time_ms"])]
    records.sort(order=["file", "offset"])
    times = []
    for run in day.damage:
        same = records[records["file"] == run["file"]]
        if len(same) == 0:
            continue
        at = np.searchsorted(same["offset"], run["offset"]) - 1
        times.append(same["time_ms"][max(at, 0)])
    return np.array(times, dtype=np.int64)


def plot(day, ax=None):
    import matplotlib.dates as mdates
    import matplotlib.pyplot as plt
    from matplotlib.ticker import MaxNLocator

    if ax is None:
        _, ax = plt.subplots(figsize=(12, 5), layout="constrained")
    marks = day.marks[_drawable(day.marks["time_ms"])]
    closings = day.closings[_drawable(day.closings["time_ms"])]
    times = np.concatenate([marks["time_ms"], closings["time_ms"]])
    if len(times):
        start, end = int(times.min()), int(times.max())
        size = choose_bin(max(end - start, 1))
        start -= start % size
        edges = np.arange(start, end + size + 1, size, dtype=np.int64)
        if len(edges) < 2:
            edges = np.array([start, start + size], dtype=np.int64)
        left = edges[:-1].astype("datetime64[ms]")
        bottom = np.zeros(len(edges) - 1)
        for kind in KINDS:
            chosen = marks["time_ms"][marks["kind"] == kind]
            if len(chosen) == 0:
                continue
            counts, _ = np.histogram(chosen, bins=edges)
            ax.bar(left, counts, width=np.timedelta64(size, "ms"), bottom=bottom,
                   align="edge", color=COLOURS[kind],
                   label=f"{kind} ({len(chosen)})")
            bottom += counts
        for i, t in enumerate(closings["time_ms"]):
            ax.axvline(np.datetime64(int(t), "ms"), color="black",
                       linestyle="--", linewidth=1,
                       label=f"closing record ({len(closings)})" if i == 0 else None)
        damage = _damage_times(day)
        if len(damage):
            ax.plot(damage.astype("datetime64[ms]"), np.zeros(len(damage)),
                    linestyle="", marker="^", markersize=10, color="red",
                    clip_on=False, zorder=5,
                    label=f"damage ({len(day.damage)} run(s))")
        ax.set_ylabel(f"mark records per {_describe_bin(size)}")
        locator = mdates.AutoDateLocator()
        ax.xaxis.set_major_locator(locator)
        ax.xaxis.set_major_formatter(mdates.ConciseDateFormatter(locator))
        ax.yaxis.set_major_locator(MaxNLocator(integer=True))
        ax.legend(loc="upper right")
    else:
        ax.text(0.5, 0.5, "no records with a time", ha="center",
                va="center", transform=ax.transAxes)
    names = [os.path.basename(f) for f in day.files]
    shown = ", ".join(names if len(names) <= 4 else names[:2] + ["…"] + names[-1:])
    # File names are shown as they are: no $...$ in one is mathematics.
    ax.set_title(f"{shown}: {len(day.marks)} mark, {len(day.closings)} closing "
                 f"record(s), {len(day.damage)} damaged run(s)", parse_math=False)
    ax.set_xlabel("time (stored clock)")
    return ax
