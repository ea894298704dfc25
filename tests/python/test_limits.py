# SPDX-License-Identifier: MIT
"""Reading in a Python of its own, under the limits a host may set: few file
descriptors, a bounded address space, and Ctrl-C during a read."""
import os
import subprocess
import sys
import time

import pytest

from conftest import mark_bytes


def run_python(code, **kwargs):
    return subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, **kwargs)


def test_folders_of_more_files_than_descriptors(in_tmp):
    (in_tmp / "days").mkdir()
    for i in range(1200):
        with open(in_tmp / "days" / f"{i:06}.txt", "wb") as f:
            f.write(mark_bytes(i, i, "A"))
    code = ("import resource, dayfile\n"
            "resource.setrlimit(resource.RLIMIT_NOFILE, (256, 256))\n"
            "print(len(dayfile.read('days').marks))")
    out, err = run_python(code).communicate(timeout=120)
    assert out.decode().strip() == "1200", err.decode()


@pytest.mark.skipif("san.so" in os.environ.get("LD_PRELOAD", ""),
                    reason="a sanitizer's shadow memory needs the address space")
def test_address_space_grows_with_the_rows_not_the_file_size(in_tmp):
    # A sparse 2 GiB file holds one run of damage: reading it must not need
    # room for the rows 2 GiB of records would make (5.6 GiB).
    with open("sparse.txt", "wb") as f:
        f.truncate(2 << 30)
    code = ("import resource, dayfile\n"
            "resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))\n"
            "day = dayfile.read('sparse.txt')\n"
            "print(len(day.damage), int(day.damage['length'][0]))")
    out, err = run_python(code).communicate(timeout=300)
    assert out.decode().split() == ["1", str(2 << 30)], err.decode()


def wait_until_reading(pid, limit=30):
    """Until the process reads bytes, or waits in a read of a pipe that
    brings none, as Linux shows it under /proc."""

    def read_so_far():
        with open(f"/proc/{pid}/io") as f:
            return next(int(line.split()[1]) for line in f
                        if line.startswith("rchar:"))

    def waits_in_a_pipe():
        with open(f"/proc/{pid}/wchan") as f:
            return "pipe_read" in f.read()

    deadline = time.monotonic() + limit
    start = read_so_far()
    while read_so_far() == start and not waits_in_a_pipe():
        assert time.monotonic() < deadline, "the read never started"
        time.sleep(0.001)


@pytest.mark.parametrize("source", ["/dev/zero", "fifo", ["sparse"] * 8])
def test_ctrl_c_stops_a_read_that_would_not_end(in_tmp, source):
    import signal
    writer = None
    if source[0] == "sparse":
        # Files read at once by several threads, each long to read.
        with open("sparse", "wb") as f:
            f.truncate(1 << 40)
    if source == "fifo":
        os.mkfifo("fifo")
        # Held open and silent: the read waits for bytes that never come.
        writer = os.open("fifo", os.O_RDWR)
    reading = run_python(
        f"import sys, dayfile\nprint('reading', flush=True)\n"
        f"dayfile.read({source!r}, threads=4)")
    try:
        assert reading.stdout.readline() == b"reading\n"
        wait_until_reading(reading.pid)
        reading.send_signal(signal.SIGINT)
        _, err = reading.communicate(timeout=30)
        assert b"KeyboardInterrupt" in err
    finally:
        reading.kill()
        if writer is not None:
            os.close(writer)


# Each pool's thread is started before the read is handed to it: Ctrl+C in
# the main thread while a pool starts a thread leaves that thread out of the
# ones the pool ends at exit, and the interpreter would wait for it for ever
# (a pool's own limit, not the read's).
POOL = ("from concurrent.futures import ThreadPoolExecutor\n"
        "pool = ThreadPoolExecutor(1)\n"
        "pool.submit(int).result()\n")


@pytest.mark.skipif(not os.path.isdir("/proc/self/fd"),
                    reason="the open files of a process are not listed")
@pytest.mark.parametrize("started, source", [
    (POOL + "pool.submit(dayfile.read, '/dev/zero').result()", "/dev/zero"),
    (POOL + "pool.submit(dayfile._core.time_range, b'/dev/zero').result()",
     "/dev/zero"),
    ("import dask, dayfile.dask\n"
     "dask.compute(dask.delayed(int)(), scheduler='threads')\n"
     "dayfile.dask.marks('/dev/zero').compute(scheduler='threads')",
     "/dev/zero"),
    # The interpreter exits while the thread is still on its read. A thread
    # that takes the GIL then is ended by unwinding its stack, through
    # pybind11's catch of that unwinding, which UBSan reports.
    pytest.param(
        "import threading, time\n"
        "threading.Thread(target=dayfile.read, args=('/dev/zero',), daemon=True).start()\n"
        "while True: time.sleep(0.01)",
        "/dev/zero",
        marks=pytest.mark.skipif("asan.so" in os.environ.get("LD_PRELOAD", ""),
                                 reason="UBSan reports the unwinding")),
    # Held open and silent: the thread waits for bytes that never come.
    ("import os\n" + POOL + "writer = os.open('fifo', os.O_RDWR)\n"
     "pool.submit(dayfile.read, 'fifo').result()",
     "fifo"),
], ids=["pool", "time_range", "dask", "exiting", "fifo"])
def test_ctrl_c_stops_a_read_on_another_thread(in_tmp, started, source):
    import signal
    import time
    if source == "fifo":
        os.mkfifo("fifo")
    path = os.path.abspath(source)
    # The FIFO is open twice once the read began: its writer and the read.
    opens = 2 if source == "fifo" else 1
    reading = run_python("import dayfile\n" + started)
    try:
        fds = f"/proc/{reading.pid}/fd"
        for _ in range(1000):
            assert reading.poll() is None, reading.communicate()[1].decode()
            names = []
            for fd in os.listdir(fds):
                try:
                    names.append(os.readlink(os.path.join(fds, fd)))
                except FileNotFoundError:
                    pass
            if names.count(path) >= opens:
                break
            time.sleep(0.01)
        else:
            pytest.fail("the read never began")
        reading.send_signal(signal.SIGINT)
        _, err = reading.communicate(timeout=20)
        assert b"KeyboardInterrupt" in err, err.decode()
        assert reading.returncode == -signal.SIGINT, err.decode()
    finally:
        reading.kill()
        reading.communicate()
