# SPDX-License-Identifier: MIT
"""dayfile.plot and `python -m dayfile plot`: what a file can hold drawn
without a traceback, readable at any span."""
import os
import subprocess
import sys

import numpy as np
import pytest

import dayfile
from conftest import closing_bytes, mark_bytes

NO_TIME = -(2**63)
T0 = 1797897600000  # 2026-12-22T00:00:00.000


@pytest.mark.parametrize("name", ["a$\\bogus$.txt", "pay$5 and $6.txt"])
def test_plot_shows_file_names_as_they_are(in_tmp, name):
    (in_tmp / name).write_bytes(mark_bytes(1, T0, "A"))
    out = subprocess.run([sys.executable, "-m", "dayfile", "plot", name, "-o",
                          "day.png"], capture_output=True)
    assert out.returncode == 0, out.stderr
    import matplotlib
    matplotlib.use("Agg")
    ax = dayfile.plot(dayfile.read(name))
    ax.figure.canvas.draw()
    assert ax.title.get_text().startswith(name)
    assert not ax.title._parse_math


def test_plot_draws_bars_per_kind_closings_and_damage(in_tmp):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.image
    # Three minutes of marks, 10 s apart, kinds A and T; two closings; damage.
    data = b""
    for i in range(18):
        data += mark_bytes(i, T0 + 10000 * i, "AT"[i % 2])
        if i in (5, 11):
            data += closing_bytes((0,) * 5, T0 + 10000 * i + 1)
        if i == 8:
            data += b"junk"
    (in_tmp / "p.txt").write_bytes(data)
    day = dayfile.read("p.txt")
    ax = dayfile.plot(day)
    bars = {c.get_label(): c for c in ax.containers}
    assert sorted(bars) == ["A (9)", "T (9)"]
    bins = len(bars["A (9)"])
    assert all(len(c) == bins for c in bars.values())
    assert sum(p.get_height() for p in bars["T (9)"]) == 9
    assert len([l for l in ax.get_lines() if l.get_linestyle() == "--"]) == 2
    assert "1 damaged run" in ax.get_title()

    out = subprocess.run([sys.executable, "-m", "dayfile", "plot", "p.txt", "-o",
                          "day.png"], capture_output=True)
    assert out.returncode == 0, out.stderr
    image = matplotlib.image.imread("day.png")
    assert image.shape[:2] == (500, 1200)


def month_of_days(folder, days=30):
    os.makedirs(folder)
    for d in range(days):
        data = b"".join(mark_bytes(i, T0 + d * 86400000 + i * 97000,
                                   "ABMTX"[(i + d) % 5], (i % 50, 0, 0, 0))
                        for i in range(400))
        data += b"".join(closing_bytes((c,) * 5, T0 + d * 86400000 + c * 1800000)
                         for c in range(30))
        day = np.datetime64(T0 + d * 86400000, "ms").astype("datetime64[D]").item()
        with open(os.path.join(folder, f"{day:%y%m%d}.txt"), "wb") as f:
            f.write(data + (b"junk" if d == 3 else b""))
    return folder


EXTREME = [-62135596800000, 253402300799999, 2**63 - 1, NO_TIME, -(2**63) + 1, 0]


# name -> (the files, marks on the axis, left out as the title says, closing
# records drawn as lines or ticks, the span the axis may have at most)
PLOTS = {
    "damaged": (lambda: [b"junk" + mark_bytes(1, T0, "A") + b"\0" * 9
                         + closing_bytes((1,) * 5, T0 + 5000) + mark_bytes(2, T0 + 9000, "B")[:20]],
                2 - 1, "", "lines", 60000),
    "extreme": (lambda: [b"".join(mark_bytes(i, T0 + 1000 * i, "T") for i in range(50))
                         + b"".join(mark_bytes(9, t, "X") for t in EXTREME)],
                50, "1 no time, 4 beyond the calendar, 1 far from the rest", None, 60000),
    "empty": (lambda: [b""], 0, "", None, None),
    "zeros": (lambda: [b"\0" * 100], 0, "1 with no record on the axis", None, None),
    "closings only": (lambda: [b"".join(closing_bytes((i,) * 5, T0 + 1000 * i)
                                        for i in range(50))], 0, "", "ticks", 60000),
    "no times": (lambda: [mark_bytes(1, NO_TIME, "A") * 3], 0, "3 no time", None, None),
}


@pytest.mark.parametrize("case", list(PLOTS))
def test_plot_draws_what_a_file_can_hold(in_tmp, case):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.dates as mdates
    make, on_axis, left_out, closings, widest = PLOTS[case]
    names = []
    for i, data in enumerate(make()):
        names.append(f"{i}.txt")
        (in_tmp / names[-1]).write_bytes(data)
    day = dayfile.read(names)
    ax = dayfile.plot(day)
    ax.figure.savefig("day.png")
    title = ax.get_title()
    assert f"{len(day.marks):,} mark record" in title
    assert (left_out in title) if left_out else "not on the time axis" not in title
    # The legend counts what is drawn; with what the title leaves out, all.
    drawn = sum(int(c.get_label().split("(")[1].rstrip(")").replace(",", ""))
                for c in ax.containers)
    assert drawn == on_axis
    lines = [l for l in ax.get_lines() if l.get_linestyle() == "--"]
    ticks = [l for l in ax.get_lines() if l.get_marker() == "|"]
    assert bool(lines) == (closings == "lines")
    assert bool(ticks) == (closings == "ticks")
    if widest is not None:
        low, high = (mdates.num2date(x) for x in ax.get_xlim())
        assert (high - low).total_seconds() * 1000 <= widest
    out = subprocess.run([sys.executable, "-m", "dayfile", "plot", *names, "-o",
                          "cli.png"], capture_output=True)
    assert out.returncode == 0 and out.stderr == b"", out.stderr


def test_plot_of_a_month_is_readable(in_tmp):
    import matplotlib
    matplotlib.use("Agg")
    day = dayfile.read(month_of_days("month"))
    ax = dayfile.plot(day, value="value1")
    ax.figure.canvas.draw()
    title = ax.get_title()
    assert title.startswith("30 files, 2026-12-22 00:00 to 2027-01-20 ")
    assert "12,000 mark records; 900 closing records; 1 damaged run" in title
    # Many closing records are ticks along the top, not lines over the bars.
    assert not [l for l in ax.get_lines() if l.get_linestyle() == "--"]
    assert ax.get_ylabel() == "mark records per 6 hours"
    # The legend lies outside the data.
    legend = ax.get_legend().get_window_extent()
    assert legend.x0 >= ax.get_window_extent().x1
    panel = [a for a in ax.figure.axes if a is not ax]
    assert len(panel) == 1 and panel[0].get_ylabel() == "value1, mean per 6 hours"
    assert sorted(l.get_label() for l in panel[0].get_lines()) == list("ABMTX")
    out = subprocess.run([sys.executable, "-m", "dayfile", "plot", "month", "-o",
                          "month.png", "--value", "value9"], capture_output=True)
    assert out.returncode == 2 and b"value9" in out.stderr
