# SPDX-License-Identifier: MIT
"""daycat at a terminal: what it does when a person, not a pipe, is there."""
import os
import pty
import subprocess

import pytest

from conftest import mark_bytes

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
