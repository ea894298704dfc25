# SPDX-License-Identifier: MIT
"""The package expands files, folders and globs exactly as daycat does:
the same day files in the same order, and the same inputs refused."""
import errno
import os
import re
import subprocess
import sys

import pytest

import dayfile
import dayfile.dask
from conftest import mark_bytes

T0 = 1797897600000  # 2026-12-22T00:00:00.000

OK = [
    ["hostA"],
    ["host*"],
    ["*"],  # a folder without day files is passed over, a file is itself
    ["*/"],
    ["*/2612*.txt"],
    ["host[AB]/261222.txt", "hostA/26122?.txt", "loose.txt"],
    ["hostA", "hostA/261221.txt"],
]
REFUSED = [
    (["empty"], "empty"),
    (["nothing*"], "nothing*"),
    (["hostB", "empty", "nothing*"], "empty"),
    (["loose.txt", "host*/nothing*", "hostA"], "host*/nothing*"),
]


@pytest.fixture
def tree(in_tmp):
    for name, kind in (("hostA/261221.txt", "A"), ("hostA/261222.txt", "B"),
                       ("hostA/notes.txt", "M"), ("hostB/261222.txt", "T"),
                       ("empty/readme.txt", "X"), ("loose.txt", "X")):
        os.makedirs(os.path.dirname(name) or ".", exist_ok=True)
        with open(name, "wb") as f:
            f.write(mark_bytes(1, T0, kind) + b"junk"[: len(name) % 5])
    return in_tmp


def run(*argv):
    done = subprocess.run(argv, capture_output=True)
    return done.stdout, done.stderr, done.returncode


def daycat_summary(inputs):
    if not os.environ.get("DAYCAT"):
        pytest.skip("daycat is not built")
    return run(os.environ["DAYCAT"], "--summary", *inputs)


def files_in(summary):
    """The files a summary names, in order."""
    return [line for line in summary.decode().splitlines()
            if line and not line.startswith((" ", "total of "))
            and not re.fullmatch(r".*: total of \d+ files?", line)]


@pytest.mark.parametrize("inputs", OK)
def test_the_day_files_are_those_daycat_reads(tree, inputs):
    out, err, status = daycat_summary(inputs)
    assert (err, status) == (b"", 0)
    files = files_in(out)
    assert files
    assert dayfile.read(inputs).files == files
    assert dayfile.dask.day_files(inputs) == [os.path.abspath(f) for f in files]
    ours = run(sys.executable, "-m", "dayfile", "summary", *inputs)
    assert ours == (out, err, status)


@pytest.mark.parametrize("inputs, refused", REFUSED)
def test_inputs_that_stand_for_no_day_file_are_refused_as_daycat_does(
        tree, inputs, refused):
    out, err, status = daycat_summary(inputs)
    assert status == 2
    assert err.decode().splitlines()[0] == f"daycat: {refused}: no day files"
    for reading in (dayfile.read, dayfile.dask.day_files):
        with pytest.raises(FileNotFoundError) as raised:
            reading(inputs)
        assert (raised.value.errno, raised.value.strerror,
                raised.value.filename) == (errno.ENOENT, "no day files", refused)
    # The summary says each in its place and goes on, as daycat does.
    ours = run(sys.executable, "-m", "dayfile", "summary", *inputs)
    assert ours == (out, err.replace(b"daycat: ", b"python3 -m dayfile: "),
                    status)


def test_a_folder_that_cannot_be_listed_is_raised(tree):
    if os.geteuid() == 0:
        pytest.skip("root lists every folder")
    os.chmod("hostB", 0)
    try:
        with pytest.raises(PermissionError) as raised:
            dayfile.read(["hostA", "hostB"])
        assert raised.value.filename == "hostB"
    finally:
        os.chmod("hostB", 0o755)
