#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A straightforward day-file reader in Python, producing the same CSV as
`daycat --csv`: the peer that daycat's speed is measured against, and an
independent decoder that its output is checked against.

    python3 daycat_peer.py FILE [FILE ...] > out.csv
"""
import csv
import datetime
import struct
import sys

MARK = struct.Struct("<3si q c 4i 3s")  # 35 bytes
CLOSING = struct.Struct("<3s3s 5i q 3s3s")  # 40 bytes
NO_TIME = -(2**63)
EPOCH = datetime.datetime(1970, 1, 1)
DAYS_PER_400_YEARS = 146097


def format_time(ms):
    if ms == NO_TIME:
        return ""
    days, ms_of_day = divmod(ms, 86400000)
    # datetime covers years 1 to 9999; shift by whole 400-year cycles, which
    # repeat the calendar exactly, to bring any other day into its range.
    cycles = 0
    if not -719162 <= days <= 2932896:  # 0001-01-01 to 9999-12-31
        cycles = days // DAYS_PER_400_YEARS
        days -= cycles * DAYS_PER_400_YEARS
    moment = EPOCH + datetime.timedelta(days=days, milliseconds=ms_of_day)
    year = moment.year + 400 * cycles
    if 0 <= year <= 9999:
        year_text = "%04d" % year
    elif year < 0:
        year_text = "-%04d" % -year
    else:
        year_text = "+%d" % year
    return "%s-%02d-%02dT%02d:%02d:%02d.%03d" % (
        year_text, moment.month, moment.day, moment.hour, moment.minute,
        moment.second, moment.microsecond // 1000)


def is_prefix(tail, fixed, size):
    """True when `tail` (shorter than `size`) could start a record whose
    fixed bytes are `fixed` (offset -> allowed byte values)."""
    if not tail or len(tail) >= size:
        return False
    return all(tail[i] in allowed for i, allowed in fixed.items()
               if i < len(tail))


MARK_FIXED = dict([(i, {c}) for i, c in enumerate(b"BON")] +
                  [(15, set(b"ABMTX"))] +
                  [(32 + i, {c}) for i, c in enumerate(b"EON")])
CLOSING_FIXED = dict([(i, {c}) for i, c in enumerate(b"EOEBOT")] +
                     [(34 + i, {c}) for i, c in enumerate(b"EOTEOF")])


def entries(data):
    pos = 0
    run_start = None
    while pos < len(data):
        record = None
        if (data[pos:pos + 3] == b"BON" and len(data) - pos >= 35
                and data[pos + 32:pos + 35] == b"EON"
                and data[pos + 15:pos + 16] in (b"A", b"B", b"M", b"T", b"X")):
            _, number, ms, kind, v1, v2, v3, v4, _ = MARK.unpack_from(data, pos)
            record = ("mark", 35, number, ms, kind.decode(),
                      [v1, v2, v3, v4, ""])
        elif (data[pos:pos + 6] == b"EOEBOT" and len(data) - pos >= 40
              and data[pos + 34:pos + 40] == b"EOTEOF"):
            _, _, v1, v2, v3, v4, v5, ms, _, _ = CLOSING.unpack_from(data, pos)
            record = ("closing", 40, "", ms, "", [v1, v2, v3, v4, v5])
        if record is None and (is_prefix(data[pos:], MARK_FIXED, 35) or
                               is_prefix(data[pos:], CLOSING_FIXED, 40)):
            # A record still being written when the file was read.
            if run_start is not None:
                yield (run_start, "unrecognised", pos - run_start, None)
            yield (pos, "incomplete", len(data) - pos, None)
            return
        if record is None:
            if run_start is None:
                run_start = pos
            pos += 1
            continue
        if run_start is not None:
            yield (run_start, "unrecognised", pos - run_start, None)
            run_start = None
        yield (pos, record[0], record[1], record)
        pos += record[1]
    if run_start is not None:
        yield (run_start, "unrecognised", pos - run_start, None)


def main(paths):
    out = csv.writer(sys.stdout, lineterminator="\r\n")
    out.writerow(["file", "offset", "record", "length", "number", "time_ms",
                  "time", "kind", "value1", "value2", "value3", "value4",
                  "value5"])
    for path in paths:
        with open(path, "rb") as f:
            data = f.read()
        for offset, name, length, record in entries(data):
            if record is None:
                out.writerow([path, offset, name, length] + [""] * 9)
            else:
                _, _, number, ms, kind, values = record
                out.writerow([path, offset, name, length, number, ms,
                              format_time(ms), kind] + values)


if __name__ == "__main__":
    sys.stdout = open(sys.stdout.fileno(), "w", newline="", buffering=1 << 20,
                      closefd=False)
    main(sys.argv[1:])
    sys.stdout.flush()
