# SPDX-License-Identifier: MIT
"""python3 -m dayfile plot FILE_OR_DIR... [-o OUT.png] [--value FIELD]
python3 -m dayfile summary FILE..."""
import argparse
import os
import sys

from . import _core, plot, read


def _summary(paths):
    """What daycat --summary prints of PATHS; its exit status."""
    status = 0
    total = _core.SummaryTotal()
    # Expanded as daycat expands its inputs, each error said in its place.
    for name, code, message, host in _core.sources(
            [os.fsencode(path) for path in paths]):
        if code:
            sys.stdout.flush()
            print(f"python3 -m dayfile: {os.fsdecode(name)}: {message}",
                  file=sys.stderr)
            status = 2
            continue
        try:
            text = _core.summary(name, total, host)
        except OSError as error:
            sys.stdout.flush()
            print(f"python3 -m dayfile: {error}", file=sys.stderr)
            status = 2
            continue
        sys.stdout.buffer.write(text.encode("utf-8", "surrogateescape"))
    sys.stdout.buffer.write(total.text().encode("utf-8", "surrogateescape"))
    sys.stdout.flush()
    return status


# Options whose value may begin with "-", as daycat's times do (-10m).
_TIME_OPTIONS = ("--since", "--until")


def _joined_times(argv):
    """`--since -10m` as `--since=-10m`, so that argparse takes the time for
    the option's value rather than for an option of its own."""
    joined = []
    i = 0
    while i < len(argv):
        if argv[i] in _TIME_OPTIONS and i + 1 < len(argv):
            joined.append(f"{argv[i]}={argv[i + 1]}")
            i += 2
        elif argv[i] == "--":
            joined.extend(argv[i:])
            break
        else:
            joined.append(argv[i])
            i += 1
    return joined


def _picture_name(path):
    """NAME.png for the day file or folder NAME, in the current folder."""
    name = os.path.basename(os.path.normpath(os.path.abspath(path)))
    stem, extension = os.path.splitext(name)
    if extension == ".txt" and stem:
        name = stem
    return (name or "dayfile") + ".png"


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m dayfile")
    commands = parser.add_subparsers(dest="command", required=True)
    drawing = commands.add_parser("plot", help="draw a picture of the day")
    drawing.add_argument("paths", nargs="+", metavar="FILE_OR_DIR")
    drawing.add_argument("-o", "--output", metavar="OUT.png",
                         help="where to write the picture (default: NAME.png "
                              "in the current folder, after the first "
                              "FILE_OR_DIR)")
    drawing.add_argument("--since", help="keep records at or after this time, "
                                         "written as daycat takes it (-10m, "
                                         "today, 10:00, ...)")
    drawing.add_argument("--until", help="keep records before this time")
    drawing.add_argument("--clock", metavar="ZONE",
                         help="the zone whose clock the day files keep, for "
                              "--since and --until: local (the default), "
                              "utc or a zone name such as Asia/Tokyo")
    drawing.add_argument("--value", metavar="FIELD",
                         choices=["number"] + [f"value{i}" for i in range(1, 6)],
                         help="add a panel of FIELD over time: number or "
                              "value1 to value5")
    summary = commands.add_parser("summary", help="what daycat --summary prints")
    summary.add_argument("paths", nargs="+", metavar="FILE")
    args = parser.parse_args(_joined_times(sys.argv[1:] if argv is None
                                           else list(argv)))

    if args.command == "summary":
        return _summary(args.paths)
    try:
        day = read(args.paths, since=args.since, until=args.until,
                   clock=args.clock)
    except (OSError, ValueError) as error:
        print(f"python3 -m dayfile: {error}", file=sys.stderr)
        return 2
    output = args.output or _picture_name(args.paths[0])
    import matplotlib
    matplotlib.use("Agg")
    try:
        ax = plot(day, value=args.value)
        ax.figure.savefig(output, dpi=100)
    except OSError as error:
        print(f"python3 -m dayfile: {output}: {error.strerror or error}",
              file=sys.stderr)
        return 2
    if args.output is None:
        # Named by the command, not by the user: say where it went.
        print(f"python3 -m dayfile: wrote {output}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
