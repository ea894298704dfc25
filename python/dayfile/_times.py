# SPDX-License-Identifier: MIT
"""The bounds of a window as the core takes them: text read on a clock, a
datetime, a date or a numpy.datetime64, each as stored milliseconds."""
import datetime as _datetime
import math as _math
from fractions import Fraction as _Fraction

import numpy as _np

from . import _core

_EPOCH = _datetime.datetime(1970, 1, 1)


def _clock(clock):
    """The clock's name as the core reads it: "local" for None."""
    if clock is None:
        return "local"
    if not isinstance(clock, str):
        raise TypeError(f"clock must be a str (local, utc or a zone name "
                        f"such as Asia/Tokyo), not {type(clock).__name__}")
    return _core.clock_name(clock)


def _time_ms(value, name, clock="local"):
    """A bound as stored milliseconds: daycat's text (read on `clock`), a
    datetime or date (naive: on the stored clock), or a numpy.datetime64."""
    if value is None:
        return None
    if isinstance(value, str):
        try:
            return _core.parse_time(value, clock=clock)
        except ValueError as error:
            raise ValueError(f"{name}: {error}") from None
    if isinstance(value, _np.datetime64):
        if _np.isnat(value):
            raise ValueError(f"{name}: NaT is not a time")
        return _datetime64_ms(value)
    if isinstance(value, _datetime.datetime):
        if value.tzinfo is not None:
            raise ValueError(f"{name}: day files keep no time zone; "
                             "give a naive datetime on the stored clock")
        delta = value - _EPOCH
        return (delta.days * 86400000 + delta.seconds * 1000
                + delta.microseconds // 1000)
    if isinstance(value, _datetime.date):
        return (value - _EPOCH.date()).days * 86400000
    raise TypeError(f"{name} must be a str, datetime.datetime, datetime.date "
                    f"or numpy.datetime64, not {type(value).__name__}")


# Milliseconds per unit of numpy.datetime64, as exact fractions.
_MS_PER_UNIT = {"W": 604800000, "D": 86400000, "h": 3600000, "m": 60000,
                "s": 1000, "ms": 1, "us": _Fraction(1, 10**3),
                "ns": _Fraction(1, 10**6), "ps": _Fraction(1, 10**9),
                "fs": _Fraction(1, 10**12), "as": _Fraction(1, 10**15)}
# The times a bound can name: a stored time is a signed 64-bit number, and
# the lowest one is the no-time value.
_LOWEST_MS, _HIGHEST_MS = -(2**63) + 1, 2**63 - 1


def _datetime64_ms(value):
    """value in milliseconds, exactly and rounded down, however far out."""
    unit, count = _np.datetime_data(value.dtype)
    ticks = int(value.astype(_np.int64)) * count
    if unit in ("Y", "M"):
        # Years and months are not of one length: counted through days,
        # where that cannot overflow; beyond it, past any stored time.
        if abs(ticks) > 10**8:
            return _HIGHEST_MS + 1 if ticks > 0 else _LOWEST_MS - 1
        days = int(_np.datetime64(ticks, unit).astype("datetime64[D]")
                   .astype(_np.int64))
        return days * 86400000
    return _math.floor(ticks * _MS_PER_UNIT[unit])


def _window(since, until, clock=None):
    """The bounds `since` and `until` (as read() takes them, text read on
    `clock`) as stored milliseconds the core takes. A bound beyond the
    stored times keeps all of them or none, as it would if they went on: a
    since after the last keeps nothing (an empty window at the end), an
    until after the last keeps every time, the last too (a since at the
    first in its place)."""
    clock = _clock(clock)
    since_ms = _time_ms(since, "since", clock)
    until_ms = _time_ms(until, "until", clock)
    if since_ms is not None:
        if since_ms > _HIGHEST_MS:
            return _HIGHEST_MS, _HIGHEST_MS
        since_ms = max(since_ms, _LOWEST_MS)
    if until_ms is not None:
        if until_ms > _HIGHEST_MS:
            return (_LOWEST_MS if since_ms is None else since_ms), None
        until_ms = max(until_ms, _LOWEST_MS)
    return since_ms, until_ms

