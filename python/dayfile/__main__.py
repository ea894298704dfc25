# SPDX-License-Identifier: MIT
"""python3 -m dayfile plot FILE_OR_DIR... -o OUT.png [--value FIELD]
python3 -m dayfile summary FILE..."""
import argparse
import os
import sys

from . import _core, plot, read


def _summary(paths):
    """What daycat --summary prints of PATHS; its exit status."""
    status = 0
    total = _core.SummaryTotal()
    for path in paths:
        raw = os.fsencode(path)
        names = _core.day_files(raw) if _core.is_directory(raw) else [raw]
        if not names:
            sys.stdout.flush()
            print(f"python3 -m dayfile: {path}: no day files", file=sys.stderr)
            status = 2
        for name in names:
            try:
                text = _core.summary(name, total)
            except OSError as error:
                sys.stdout.flush()
                print(f"python3 -m dayfile: {error}", file=sys.stderr)
                status = 2
                continue
            sys.stdout.buffer.write(text.encode("utf-8", "surrogateescape"))
    sys.stdout.buffer.write(total.text().encode("utf-8", "surrogateescape"))
    sys.stdout.flush()
    return status


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m dayfile")
    commands = parser.add_subparsers(dest="command", required=True)
    drawing = commands.add_parser("plot", help="draw a picture of the day")
    drawing.add_argument("paths", nargs="+", metavar="FILE_OR_DIR")
    drawing.add_argument("-o", "--output", required=True, metavar="OUT.png")
    drawing.add_argument("--since", help="keep records at or after this time")
    drawing.add_argument("--until", help="keep records before this time")
    drawing.add_argument("--value", metavar="FIELD",
                         choices=["number"] + [f"value{i}" for i in range(1, 6)],
                         help="add a panel of FIELD over time: number or "
                              "value1 to value5")
    summary = commands.add_parser("summary", help="what daycat --summary prints")
    summary.add_argument("paths", nargs="+", metavar="FILE")
    args = parser.parse_args(argv)

    if args.command == "summary":
        return _summary(args.paths)
    try:
        day = read(args.paths, since=args.since, until=args.until)
    except (OSError, ValueError) as error:
        print(f"python3 -m dayfile: {error}", file=sys.stderr)
        return 2
    import matplotlib
    matplotlib.use("Agg")
    try:
        ax = plot(day, value=args.value)
        ax.figure.savefig(args.output, dpi=100)
    except OSError as error:
        print(f"python3 -m dayfile: {args.output}: {error.strerror or error}",
              file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
