# SPDX-License-Identifier: MIT
"""python3 -m dayfile plot as a person runs it: no -o, daycat's times, and a
picture that says what it shows."""
import os
import subprocess
import sys
import time

import pytest

from conftest import closing_bytes, mark_bytes

import dayfile
from dayfile import __main__ as command
from dayfile import _plot


def _now_ms():
    return int(time.time() * 1000)


def _write(path, *records):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"".join(records))


@pytest.mark.parametrize("given, picture", [
    ("261222.txt", "261222.png"),
    ("host1", "host1.png"),
    ("host1/", "host1.png"),
])
def test_plot_without_output_names_the_picture_after_the_source(in_tmp, given, picture):
    _write("host1/261222.txt", mark_bytes(1, 1_000, "A"), closing_bytes((1, 2, 3, 4, 5), 2_000))
    _write("261222.txt", mark_bytes(1, 1_000, "B"))
    os.mkdir("elsewhere")
    run = subprocess.run([sys.executable, "-m", "dayfile", "plot",
                          os.path.join("..", given)],
                         cwd="elsewhere", capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert os.path.getsize(os.path.join("elsewhere", picture)) > 0
    assert run.stderr == f"python3 -m dayfile: wrote {picture}\n"
    assert run.stdout == ""


def test_plot_takes_times_as_daycat_does(in_tmp):
    now = _now_ms()
    _write("d.txt", mark_bytes(1, now - 3_600_000, "A"), mark_bytes(2, now - 60_000, "T"))
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    for argv in (["--since", "-10m"], ["--since=-10m"], ["--since", "10 minutes ago"]):
        plt.close("all")
        assert command.main(["plot", "d.txt", "-o", "d.png", *argv]) == 0
        title = plt.gcf().axes[0].get_title()
        assert "1 mark record;" in title, (argv, title)
    # A time that is no time is said as such, not taken for an option.
    run = subprocess.run([sys.executable, "-m", "dayfile", "plot", "d.txt",
                          "--until", "-soon"], capture_output=True, text=True)
    assert run.returncode == 2
    assert "-soon" in run.stderr and "unrecognized arguments" not in run.stderr


def test_plot_reads_times_on_the_clock_given(in_tmp):
    # A minute ago on a UTC clock and on a Tokyo one.
    now = _now_ms()
    _write("d.txt", mark_bytes(1, now - 60_000, "A"),
           mark_bytes(2, now + 9 * 3_600_000 - 60_000, "A"))
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    for clock, says in [("utc", "2 mark records;"), ("Asia/Tokyo", "1 mark record;")]:
        plt.close("all")
        assert command.main(["plot", "d.txt", "-o", "d.png", "--clock", clock,
                             "--since", "-10m"]) == 0
        title = plt.gcf().axes[0].get_title()
        assert says in title, (clock, title)
    run = subprocess.run([sys.executable, "-m", "dayfile", "plot", "d.txt",
                          "--clock", "Mars/Base"], capture_output=True, text=True)
    assert run.returncode == 2
    assert "python3 -m dayfile: clock: no zone named 'Mars/Base'" in run.stderr


def test_picture_says_its_date_and_that_the_last_bin_is_partial(in_tmp):
    import matplotlib
    matplotlib.use("Agg")
    day_ms = 1_797_897_600_000  # 2026-12-22T00:00
    # Records from 00:00 to 00:02:27, in bins of a second: the last bin
    # holds only its first millisecond.
    _write("d.txt", *(mark_bytes(i, day_ms + i * 10_500, "AB"[i % 2]) for i in range(15)))
    ax = dayfile.plot(dayfile.read("d.txt"))
    assert ax.get_xlabel() == "time on 2026-12-22 (stored clock)"
    labels = [text.get_text() for text in ax.get_legend().get_texts()]
    assert "last second: partial, to 00:02:27" in labels, labels

    _write("e.txt", mark_bytes(1, day_ms, "A"), mark_bytes(2, day_ms + 86_400_000, "A"))
    ax = dayfile.plot(dayfile.read("e.txt"))
    assert ax.get_xlabel() == "time, 2026-12-22 to 2026-12-23 (stored clock)"


def test_no_kind_is_drawn_near_the_damage_colour():
    from matplotlib.colors import to_rgb
    damage = to_rgb(_plot.DAMAGE_COLOUR)
    for kind, colour in _plot.COLOURS.items():
        distance = sum((a - b) ** 2 for a, b in zip(to_rgb(colour), damage)) ** 0.5
        assert distance > 0.3, (kind, colour)


def test_frames_are_the_three_tables_by_name(in_tmp):
    _write("d.txt", b"junk" + mark_bytes(1, 1_000, "A") + closing_bytes((1, 2, 3, 4, 5), 2_000))
    day = dayfile.read("d.txt")
    frames = day.frames(index="time_ms")
    marks, closings, damage = frames
    assert frames.marks is marks and frames.damage is damage
    assert list(marks.index) == [1_000] and list(closings.index) == [2_000]
    assert list(damage["length"]) == [4]
    assert damage.equals(day.damage_frame())
