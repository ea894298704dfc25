#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The examples in the README and docs/ are what the code prints now.

An example is a code block (indented, or fenced with ```) whose first line
starts with "$ ": each "$ " line is a command (a line ending in a backslash
goes on to the next), and the lines up to the next command are what it
prints, standard error included. The commands of one document run in order,
in one new folder of their own, so that a later block sees the files an
earlier one made. The folder holds `build` (the build folder) and `tests`
(the project's), so commands can be written as a newcomer types them at the
top of the project; daycat and daymark-sample are on PATH, TZ is UTC, the
locale C.UTF-8.

    examples.py BUILD_DIR            # fails, with a diff, where one differs
    examples.py BUILD_DIR --update   # writes what the commands print now
"""
import argparse
import difflib
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FENCE = re.compile(r"^```")


def documents():
    docs = os.path.join(ROOT, "docs")
    return [os.path.join(ROOT, "README.md")] + sorted(
        os.path.join(docs, name) for name in os.listdir(docs)
        if name.endswith(".md"))


def blocks(lines):
    """(first, end, indent) of each example block: lines[first:end] are its
    lines, each beginning with `indent`."""
    found = []
    i = 0
    while i < len(lines):
        line = lines[i]
        if FENCE.match(line):
            end = i + 1
            while end < len(lines) and not FENCE.match(lines[end]):
                end += 1
            if i + 1 < end and lines[i + 1].startswith("$ "):
                found.append((i + 1, end, ""))
            i = end + 1
            continue
        starts_block = line.startswith("    ") and (
            i == 0 or lines[i - 1].strip() == "")
        if starts_block:
            end = i
            # An indented block goes on through blank lines that are
            # followed by more of it.
            while end < len(lines) and (
                    lines[end].startswith("    ") or
                    (lines[end].strip() == "" and end + 1 < len(lines) and
                     lines[end + 1].startswith("    "))):
                end += 1
            if line.startswith("    $ "):
                found.append((i, end, "    "))
            i = end
            continue
        i += 1
    return found


def commands(text_lines):
    """[(command lines, shown output lines)] of one block, its indent
    taken off."""
    runs = []
    i = 0
    while i < len(text_lines):
        line = text_lines[i]
        if not line.startswith("$ "):
            raise ValueError(f"not a command: {line!r}")
        command = [line]
        while command[-1].endswith("\\") and i + 1 < len(text_lines):
            i += 1
            command.append(text_lines[i])
        i += 1
        shown = []
        while i < len(text_lines) and not text_lines[i].startswith("$ "):
            shown.append(text_lines[i])
            i += 1
        while shown and shown[-1] == "":
            shown.pop()
        runs.append((command, shown))
    return runs


def run(command, folder, env):
    script = "\n".join(command)[2:]
    done = subprocess.run(["bash", "-c", script], cwd=folder, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    text = done.stdout.decode("utf-8", "backslashreplace")
    return [line.rstrip() for line in text.splitlines()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--update", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    env = {
        "PATH": os.pathsep.join([os.path.join(build, "daycat"),
                                 os.path.join(build, "examples"),
                                 "/usr/bin", "/bin"]),
        "TZ": "UTC",
        "LC_ALL": "C.UTF-8",
        "HOME": os.environ.get("HOME", "/"),
    }
    failed = False
    for path in documents():
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        found = blocks(lines)
        if not found:
            continue
        name = os.path.relpath(path, ROOT)
        with tempfile.TemporaryDirectory(prefix="dayfile-examples.") as folder:
            os.symlink(build, os.path.join(folder, "build"))
            os.symlink(os.path.join(ROOT, "tests"), os.path.join(folder, "tests"))
            # The commands run in order, block by block.
            made = []
            for first, end, indent in found:
                text = [line[len(indent):] for line in lines[first:end]]
                new = []
                printed = []
                for command, shown in commands(text):
                    # A blank line after what a command printed, none
                    # between commands that print nothing.
                    if printed:
                        new.append("")
                    printed = run(command, folder, env)
                    if printed != shown:
                        failed = True
                        diff = difflib.unified_diff(
                            shown, printed, f"{name}:{first + 1} as written",
                            "as printed now", lineterm="")
                        print("\n".join(diff))
                    new += command + printed
                made.append((first, end, [indent + line if line else ""
                                          for line in new]))
            # From the last block up, so that a rewritten block moves none
            # still to be rewritten.
            for first, end, new in reversed(made):
                lines[first:end] = new
        if args.update:
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(lines))
    if failed and not args.update:
        print("examples differ from what the code prints now; "
              "run docs/examples.py BUILD_DIR --update", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
