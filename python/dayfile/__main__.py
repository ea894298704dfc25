# SPDX-License-Identifier: MIT
"""python3 -m dayfile plot FILE_OR_DIR... -o OUT.png
python3 -m dayfile summary FILE..."""
import argparse
import os
import sys

from . import _core, plot, read


def _summary(paths):
    """What daycat --summary prints of PATHS; its exit status."""
    status = 0
    for path in paths:
        raw = os.fsencode(path)
        names = _core.day_files(raw) if _core.is_directory(raw) else [raw]
        for name in names:
            try:
                text = _core.summary(name)
            except OSError as error:
                sys.stdout.flush()
                print(f"python3 -m dayfile: {error}", file=sys.stderr)
                status = 2
                continue
            sys.stdout.buffer.write(text.encode("utf-8", "surrogateescape"))
    sys.stdout.flush()
    return status


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m dayfile")
    commands = parser.add_subparsers(dest="command", required=True)
    drawing = commands.add_parser("plot", help="draw a picture of the day")
    drawing.add_argument("paths", nargs="+", metavar="FILE_OR_DIR")
    drawing.add_argument("-o", "--output", required=True, metavar="OUT.png")
    drawing.add_argument("--since")
    drawing.add_argument("--until")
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
    ax = plot(day)
    ax.figure.savefig(args.output, dpi=100)
    return 0


if __name__ == "__main__":
    sys.exit(main())
