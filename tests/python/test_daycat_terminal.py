# SPDX-License-Identifier: MIT
"""daycat at a terminal: what it does when a person, not a pipe, is there."""
import fcntl
import os
import pty
import re
import select
import signal
import struct
import subprocess
import termios
import time

import pytest

from conftest import closing_bytes, mark_bytes

DAYCAT = os.environ.get("DAYCAT")
pytestmark = pytest.mark.skipif(not DAYCAT, reason="daycat is not built")


def run_at_terminal(args, cwd):
    """daycat with a terminal as its standard input; its output."""
    main, other = pty.openpty()
    try:
        done = subprocess.run([DAYCAT] + args, stdin=other, capture_output=True,
                              cwd=cwd, timeout=30)
    finally:
        os.close(main)
        os.close(other)
    return done


def test_no_file_at_a_terminal_reads_the_folder_here(in_tmp):
    (in_tmp / "261222.txt").write_bytes(mark_bytes(1, 0, "A"))
    (in_tmp / "notes.txt").write_bytes(b"not a day file")
    done = run_at_terminal(["--csv", "--no-header"], in_tmp)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith(b"./261222.txt,0,mark,")
    # From a pipe, standard input as always.
    piped = subprocess.run([DAYCAT, "--csv", "--no-header"], input=mark_bytes(2, 0, "B"),
                           capture_output=True, cwd=in_tmp)
    assert piped.stdout.startswith(b"-,0,mark,35,2,")


def run_on_terminal(args, cwd, env=None, width=80, until=None):
    """daycat writing to a terminal `width` columns wide; what reached the
    terminal and the exit status. `until`: text after which it is stopped
    with SIGTERM (it is following)."""
    main, other = pty.openpty()
    fcntl.ioctl(other, termios.TIOCSWINSZ, struct.pack("HHHH", 24, width, 0, 0))
    full_env = dict(os.environ)
    for name in ("NO_COLOR", "PAGER", "DAYCAT_PAGER", "LESS"):
        full_env.pop(name, None)
    full_env["TERM"] = "xterm"
    full_env.update(env or {})
    child = subprocess.Popen([DAYCAT] + args, stdin=other, stdout=other, stderr=other,
                             cwd=cwd, env=full_env)
    os.close(other)
    shown = b""
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        ready, _, _ = select.select([main], [], [], 0.1)
        if ready:
            try:
                data = os.read(main, 65536)
            except OSError:  # the terminal's other end has closed
                break
            if not data:
                break
            shown += data
        if until is not None and until in shown:
            child.send_signal(signal.SIGTERM)
            until = None
    status = child.wait(timeout=30)
    os.close(main)
    return status, shown.replace(b"\r\n", b"\n")


@pytest.fixture
def host_day(in_tmp):
    """A day of marks and one closing record, and one of marks only."""
    (in_tmp / "261221.txt").write_bytes(
        b"".join(mark_bytes(i, 1797811200000 + i, "A", (i, -i, 0, 7)) for i in range(3)))
    (in_tmp / "261222.txt").write_bytes(
        mark_bytes(1, 1797897600000, "B", (10, 20, 30, 40))
        + closing_bytes((100, 200, 300, 400, 500), 1797897601000) + b"junk")
    return in_tmp


PLAIN = {"DAYCAT_PAGER": "cat"}  # no pager: what reaches the terminal is the table


@pytest.mark.parametrize("env,args,coloured", [
    (PLAIN, [], True),
    (dict(PLAIN, NO_COLOR="1"), [], False),
    (dict(PLAIN, TERM="dumb"), [], False),
    (PLAIN, ["--color=never"], False),
    (dict(PLAIN, NO_COLOR="1"), ["--color", "always"], True),
])
def test_colour_at_a_terminal(host_day, env, args, coloured):
    status, shown = run_on_terminal(args + ["."], host_day, env)
    assert status == 0, shown
    assert (b"\x1b[" in shown) == coloured, shown
    if coloured:
        assert b"\x1b[1;31m" in shown  # the damage
        assert b"\x1b[36mclosing\x1b[m" in shown


def test_the_table_fits_the_terminal_and_what_it_holds(host_day):
    status, shown = run_on_terminal(["--color=never", "."], host_day, PLAIN, width=80)
    assert status == 0, shown
    lines = shown.decode().splitlines()
    assert max(len(line) for line in lines) <= 80, shown
    first, second = shown.decode().split("\n\n")
    # No closing record in the first day: no fifth value column; the
    # second has one, and damage, so it shows lengths.
    heads = [re.findall(r"\b(?:v|value)(\d)\b", part) for part in (first, second)]
    assert heads == [list("1234"), list("12345")], shown
    assert re.search(r"\b(?:len|length)\b", second), second
    assert "unrecognised" in second and "junk" not in second
    # Wide enough, the heads are whole words, and every field is there.
    status, wide = run_on_terminal(["--color=never", "261222.txt"], host_day, PLAIN,
                                   width=200)
    assert b"value5" in wide and b"  100    200    300    400    500" in wide, wide


def test_an_entry_wider_than_its_column_shows_the_heads_again(in_tmp):
    rows = [mark_bytes(i, 0, "A") for i in range(150)]
    rows.append(mark_bytes(7, 0, "A", (-2147483648, 0, 0, 0)))
    (in_tmp / "261222.txt").write_bytes(b"".join(rows))
    status, shown = run_on_terminal(["--color=never", "261222.txt"], in_tmp, PLAIN)
    assert status == 0
    lines = shown.decode().splitlines()
    heads = [i for i, line in enumerate(lines) if line.lstrip().startswith("off")]
    assert len(heads) == 2, shown
    assert "-2147483648" in lines[-1] and lines[-1].endswith(" 0")


def test_the_pager_at_a_terminal_and_never_otherwise(host_day, tmp_path):
    paged = tmp_path / "paged"
    pager = {"DAYCAT_PAGER": "cat > '%s'" % paged}
    status, shown = run_on_terminal(["."], host_day, pager)
    assert status == 0
    assert b"261222.txt" in paged.read_bytes() and b"261222.txt" not in shown
    # --no-pager, following, and a pipe write straight out.
    paged.unlink()
    status, shown = run_on_terminal(["--no-pager", "."], host_day, pager)
    assert status == 0 and b"261222.txt" in shown and not paged.exists()
    status, shown = run_on_terminal(["-f", "."], host_day, pager, until=b"unrecognised")
    assert status == 0 and b"closing" in shown and not paged.exists()
    piped = subprocess.run([DAYCAT, "."], capture_output=True, cwd=host_day,
                           env=dict(os.environ, **pager))
    assert piped.returncode == 0 and not paged.exists()
    assert b"\x1b" not in piped.stdout and b"value5" in piped.stdout


def test_a_pager_that_quits_early_ends_daycat_quietly(in_tmp):
    (in_tmp / "261222.txt").write_bytes(mark_bytes(1, 0, "A") * 200000)
    status, shown = run_on_terminal(["261222.txt"], in_tmp,
                                    {"DAYCAT_PAGER": "head -c 100 >/dev/null"})
    assert status in (0, -signal.SIGPIPE), shown
    assert b"daycat:" not in shown, shown
