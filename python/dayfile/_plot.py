# SPDX-License-Identifier: MIT
"""A picture of the day: what an operator looks at instead of reading.

Marks per time bin stacked by kind; closing records as lines, or as ticks
along the top once there are many; damage as triangles on the time axis.
A day of several hosts is one row of panels per host on one time axis, each
with its own damage, up to _MOST_HOSTS of them; past that, one panel of the
totals, the count of hosts in its title.
What cannot be placed on the axis (no time, a time a calendar axis cannot
show, a lone time far from all the others) is left out of it and counted
in the title, so that the title and the legend always agree."""
import os

import numpy as np

from . import _core
from ._day import Day

KINDS = "ABMTX"
# Damage is red and no kind comes near it, so that it cannot be taken for
# marks of a kind.
DAMAGE_COLOUR = "#d62728"
COLOURS = {"A": "#4c72b0", "B": "#55a868", "M": "#ccb974", "T": "#8172b2",
           "X": "#937860", "closing": "#222222"}
_NO_TIME = -(2**63)
# Times a calendar axis can show with room for its ticks: years 2 to 9998
# (matplotlib's dates end at years 1 and 9999, and their ticks go past).
_FIRST_MS = -62104060800000   # 0002-01-01
_LAST_MS = 253370764800000    # 9999-01-01, excluded
# Bins to choose from, smallest first: the first that gives at most
# _MOST_BINS over the span is used.
_BINS_MS = [1000, 10000, 60000, 300000, 900000, 3600000, 6 * 3600000,
            86400000, 7 * 86400000, 30 * 86400000, 365 * 86400000]
_MOST_BINS = 240
# More closing records than this are ticks along the top, not lines.
_MOST_LINES = 20
# A time further from the middle half of the times than _LONE_SPANS times
# its span (and at least _LONE_MS) is a lone time.
_LONE_SPANS = 10
_LONE_MS = 3600000
# Hosts drawn one row each; more are drawn as one total.
_MOST_HOSTS = 8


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


def _axis_window(times):
    """The times the axis shows: all that a calendar can draw but lone
    ones far from the bulk (a clock set wrong for a moment). (first,
    last), or None where none is left."""
    drawable = np.sort(times[(times >= _FIRST_MS) & (times < _LAST_MS)])
    if len(drawable) == 0:
        return None
    low, high = np.quantile(drawable, (0.25, 0.75), method="nearest")
    reach = max(int(high - low) * _LONE_SPANS, _LONE_MS)
    # Only a few may be left out on each side: more are data, not a slip.
    most = max(1, len(drawable) // 100)
    first = np.searchsorted(drawable, low - reach, side="left")
    last = np.searchsorted(drawable, high + reach, side="right")
    first = first if first <= most else 0
    last = last if len(drawable) - last <= most else len(drawable)
    return int(drawable[first]), int(drawable[last - 1])


def _why_left_out(times, window):
    """How many of `times` the axis leaves out, by reason."""
    untimed = int(np.count_nonzero(times == _NO_TIME))
    timed = times[times != _NO_TIME]
    undrawable = int(np.count_nonzero((timed < _FIRST_MS) | (timed >= _LAST_MS)))
    lone = len(timed) - undrawable
    if window is not None:
        lone -= int(np.count_nonzero((timed >= window[0]) & (timed <= window[1])))
    return {"no time": untimed, "beyond the calendar": undrawable,
            "far from the rest": lone}


def _on_axis(times, window):
    if window is None:
        return np.zeros(len(times), dtype=bool)
    return (times >= window[0]) & (times <= window[1])


def _damage_times(day, window):
    """Each damaged run at the time of the record before it in its file (or
    of the one after it, where that one is not on the axis), if one of them
    is on the axis."""
    runs = day.damage
    before, after = runs["time_before_ms"], runs["time_after_ms"]
    use_before = _on_axis(before, window)
    use_after = ~use_before & _on_axis(after, window)
    return np.concatenate([before[use_before], after[use_after]])


def _plural(count, one, many):
    return f"{count:,} {one if count == 1 else many}"


def _counted(one, many, total, left_out):
    parts = [f"{n:,} {reason}" for reason, n in left_out.items() if n]
    text = _plural(total, one, many)
    return text + (f" ({', '.join(parts)}: not on the time axis)" if parts else "")


def _title(day, window, host=None):
    if len(day.files) == 1:
        shown = os.path.basename(day.files[0])
    else:
        shown = f"{len(day.files)} files"
    hosts = len(set(day.hosts))
    if host is not None:
        shown = f"{host or 'no host'}: {shown}"
    elif hosts > 1:
        shown = f"{hosts} hosts, {shown}"
    if window is not None:
        # To the minute, or to the second for less than a minute.
        digits = 16 if window[1] - window[0] >= 60000 else 19
        first, last = (_core.format_time(t).replace("T", " ")[:digits]
                       for t in window)
        shown += f", {first}" if first == last else f", {first} to {last}"
    return shown


def _host_day(day, host):
    """The part of `day` that is `host`'s files, their rows' `file`
    pointing into its own `files`."""
    chosen = [i for i, h in enumerate(day.hosts) if h == host]
    place = np.full(len(day.files), -1, dtype=np.int64)
    place[chosen] = np.arange(len(chosen))

    def rows(table):
        kept = table[np.isin(table["file"], chosen)].copy()
        kept["file"] = place[kept["file"]]
        return kept

    return Day([day.files[i] for i in chosen], rows(day.marks),
               rows(day.closings), rows(day.damage), [host] * len(chosen))


def plot(day, ax=None, value=None):
    import matplotlib.pyplot as plt

    if value is not None and value not in day.marks.dtype.names + day.closings.dtype.names:
        raise ValueError(f"value: no field {value!r}; the fields are "
                         "number and value1 to value5")
    hosts = list(dict.fromkeys(day.hosts))
    if ax is None and 1 < len(hosts) <= _MOST_HOSTS:
        # One row per host, on the time axis of them all, so that their
        # bins and damage line up.
        # With a value, each host's counts have its panel of means below.
        per_host = 1 if value is None else 2
        _, axes = plt.subplots(
            per_host * len(hosts), 1, sharex=True, squeeze=False,
            figsize=(12, 1.5 + (3 if value is None else 5) * len(hosts)),
            height_ratios=([3] if value is None else [3, 2]) * len(hosts),
            layout="constrained")
        axes = axes[:, 0].reshape(len(hosts), per_host)
        window = _axis_window(np.concatenate([day.marks["time_ms"],
                                              day.closings["time_ms"]]))
        for i, (host, row) in enumerate(zip(hosts, axes)):
            _draw(_host_day(day, host), row[0],
                  row[1] if value is not None else None, value, window, host,
                  last=i + 1 == len(hosts))
        return axes[0, 0]
    value_ax = None
    if ax is None:
        if value is None:
            _, ax = plt.subplots(figsize=(12, 5), layout="constrained")
        else:
            _, (ax, value_ax) = plt.subplots(
                2, 1, figsize=(12, 8), sharex=True, layout="constrained",
                height_ratios=[3, 2])
    elif value is not None:
        value_ax = ax.twinx()
    window = _axis_window(np.concatenate([day.marks["time_ms"],
                                          day.closings["time_ms"]]))
    return _draw(day, ax, value_ax, value, window)


def _draw(day, ax, value_ax, value, window, host=None, last=True):
    """Draws `day` on `ax` (and its values on `value_ax`) over `window`;
    `host` names the host of a row of several, `last` the row that labels
    the time axis."""
    import matplotlib.dates as mdates
    from matplotlib.ticker import MaxNLocator

    mark_times = day.marks["time_ms"]
    closing_times = day.closings["time_ms"]
    marks_shown = _on_axis(mark_times, window)
    closings_shown = _on_axis(closing_times, window)
    marks = day.marks[marks_shown]
    closing_at = closing_times[closings_shown]
    damage_at = _damage_times(day, window)

    lines = [
        _counted("mark record", "mark records", len(day.marks),
                 _why_left_out(mark_times, window)),
        _counted("closing record", "closing records", len(day.closings),
                 _why_left_out(closing_times, window)),
        _counted("damaged run", "damaged runs", len(day.damage),
                 {"with no record on the axis": len(day.damage) - len(damage_at)}),
    ]
    # The picture's text is shown as it is: no $...$ in a name is
    # mathematics.
    ax.set_title(_title(day, window, host) + "\n" + "; ".join(lines),
                 parse_math=False, fontsize=10)

    if window is None:
        if len(day.marks) + len(day.closings):
            empty = "no records with a time to draw"
        else:
            empty = "only damage, no records" if len(day.damage) else "no records"
        ax.text(0.5, 0.5, empty, ha="center", va="center",
                transform=ax.transAxes)
        ax.set_xticks([])
        ax.set_yticks([])
        return ax

    start, end = window
    size = choose_bin(max(end - start, 1))
    start -= start % size
    edges = np.arange(start, end + size + 1, size, dtype=np.int64)
    if len(edges) < 2:
        edges = np.array([start, start + size], dtype=np.int64)
    left = edges[:-1].astype("datetime64[ms]")
    bottom = np.zeros(len(edges) - 1)
    # The last bin holds the time up to the last record only: it is drawn
    # hatched and pale, so that a short last bar is not read as a fall.
    partial = end + 1 < edges[-1]
    for kind in KINDS:
        chosen = marks["time_ms"][marks["kind"] == kind]
        if len(chosen) == 0:
            continue
        counts, _ = np.histogram(chosen, bins=edges)
        bars = ax.bar(left, counts, width=np.timedelta64(size, "ms"),
                      bottom=bottom, align="edge", color=COLOURS[kind],
                      label=f"{kind} ({len(chosen):,})")
        if partial:
            bars.patches[-1].set_alpha(0.45)
            bars.patches[-1].set_hatch("//")
            bars.patches[-1].set_edgecolor("white")
        bottom += counts
    if len(marks) == 0:
        ax.text(0.5, 0.5, "no mark records on the time axis", ha="center",
                va="center", transform=ax.transAxes)
        ax.set_yticks([])

    # Room above the bars for the closing records' ticks.
    ax.set_ylim(0, max(float(bottom.max()), 1) * 1.12)
    label = f"closing record ({len(closing_at):,})"
    if 0 < len(closing_at) <= _MOST_LINES:
        for i, t in enumerate(closing_at):
            ax.axvline(np.datetime64(int(t), "ms"), color=COLOURS["closing"],
                       linestyle="--", linewidth=1, label=label if i == 0 else None)
    elif len(closing_at):
        ax.plot(closing_at.astype("datetime64[ms]"),
                np.full(len(closing_at), 0.955), linestyle="", marker="|",
                markersize=9, markeredgewidth=0.8, alpha=0.7,
                color=COLOURS["closing"], zorder=5,
                transform=ax.get_xaxis_transform(), label=label)
    if len(damage_at):
        ax.plot(damage_at.astype("datetime64[ms]"), np.zeros(len(damage_at)),
                linestyle="", marker="^", markersize=10, color=DAMAGE_COLOUR,
                clip_on=False, zorder=5, transform=ax.get_xaxis_transform(),
                label=f"damage ({_plural(len(damage_at), 'run', 'runs')})")

    ax.set_xlim(edges[0].astype("datetime64[ms]"), edges[-1].astype("datetime64[ms]"))
    ax.set_ylabel(f"mark records per {_describe_bin(size)}")
    locator = mdates.AutoDateLocator()
    ax.xaxis.set_major_locator(locator)
    ax.xaxis.set_major_formatter(mdates.ConciseDateFormatter(locator))
    if len(marks):
        ax.yaxis.set_major_locator(MaxNLocator(integer=True))
    handles, labels = ax.get_legend_handles_labels()
    if partial and len(marks):
        from matplotlib.patches import Patch
        handles.append(Patch(facecolor="white", edgecolor="#777777", hatch="//"))
        labels.append(f"last {_describe_bin(size)}: partial, to "
                      f"{_core.format_time(int(end))[11:19]}")
    if handles:
        ax.legend(handles, labels, loc="upper left", bbox_to_anchor=(1.01, 1),
                  borderaxespad=0)

    label = _axis_label(start, end) if last else ""
    if value_ax is not None:
        _value_panel(value_ax, marks, day.closings[closings_shown], value,
                     edges, size)
        value_ax.set_xlabel(label)
    else:
        ax.set_xlabel(label)
    return ax


def _axis_label(first, last):
    """The time axis's label, with the date or dates it spans, which the
    ticks of a short span leave out."""
    first_day, last_day = (_core.format_time(int(t))[:10] for t in (first, last))
    if first_day == last_day:
        return f"time on {first_day} (stored clock)"
    return f"time, {first_day} to {last_day} (stored clock)"


def _bin_means(times, values, edges):
    """The mean of `values` in each bin of `edges`; NaN where it is empty."""
    at = np.clip(np.searchsorted(edges, times, side="right") - 1, 0,
                 len(edges) - 2)
    counts = np.bincount(at, minlength=len(edges) - 1)
    sums = np.bincount(at, weights=values.astype(np.float64),
                       minlength=len(edges) - 1)
    with np.errstate(invalid="ignore", divide="ignore"):
        return np.where(counts > 0, sums / counts, np.nan)


def _value_panel(ax, marks, closings, value, edges, size):
    """The mean of `value` per bin over time: one line per kind of mark, or
    one for closing records where only they hold the field (value5)."""
    middle = (edges[:-1] + size // 2).astype("datetime64[ms]")
    if value in marks.dtype.names:
        for kind in KINDS:
            chosen = marks[marks["kind"] == kind]
            if len(chosen):
                ax.plot(middle, _bin_means(chosen["time_ms"], chosen[value], edges),
                        color=COLOURS[kind], linewidth=1.2, marker=".",
                        markersize=3, label=kind)
    elif len(closings):
        ax.plot(middle, _bin_means(closings["time_ms"], closings[value], edges),
                color=COLOURS["closing"], linewidth=1.2, linestyle="--",
                marker=".", markersize=3, label="closing record")
    ax.set_ylabel(f"{value}, mean per {_describe_bin(size)}")
    if ax.get_legend_handles_labels()[0]:
        ax.legend(loc="upper left", bbox_to_anchor=(1.01, 1), borderaxespad=0)
