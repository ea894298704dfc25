# SPDX-License-Identifier: MIT
"""How many threads a read or a frame takes: the cores this process may run
on unless told, and a count given checked as daycat checks its -j."""
import os as _os

# As many threads as daycat takes: more than any machine has cores for.
_MOST_THREADS = 256


def _cores():
    """The cores this process may run on."""
    try:
        return len(_os.sched_getaffinity(0))
    except AttributeError:  # not on Linux
        return _os.cpu_count() or 1


def _threads(threads):
    if isinstance(threads, bool) or not isinstance(threads, int):
        raise TypeError(f"threads must be an int, not {type(threads).__name__}")
    if threads < 1:
        raise ValueError(f"threads must be at least 1, not {threads}")
    if threads > _MOST_THREADS:
        raise ValueError(f"threads: {threads} is more than {_MOST_THREADS}")
    return threads
