# SPDX-License-Identifier: MIT
"""What a source names: the day files of paths, folders, globs and lists of
them, expanded as daycat expands its inputs, each with its host."""
import collections.abc as _collections_abc
import os as _os

from . import _core


def _items(source, takes):
    """The paths, globs or folders `source` names, in order; `takes` says
    what may be given, for the TypeError of anything else."""
    if isinstance(source, (str, bytes, _os.PathLike)):
        items = [source]
    elif isinstance(source, (list, tuple)):
        items = list(source)
    else:
        raise TypeError(f"{takes}, not {type(source).__name__}")
    for item in items:
        if not isinstance(item, (str, bytes, _os.PathLike)):
            raise TypeError(f"a path must be a str, bytes or os.PathLike, "
                            f"not {type(item).__name__}")
    return items


def _sources(items):
    """(path as bytes, host) of each day file `items` stand for, expanded
    as _day_files says."""
    found = _core.sources([_os.fsencode(item) for item in items])
    for path, code, message, _host in found:
        if code:
            raise OSError(code, message, _os.fsdecode(path))
    return [(path, _os.fsdecode(host)) for path, _code, _message, host in found]


def _day_files(items):
    """The day files `items` stand for, expanded as daycat expands its
    inputs, as paths in bytes: a file is itself, a folder its day files in
    name order, a glob (in any component) its matches in name order. A
    folder named that holds no day file, a glob that matches none, or a
    folder that cannot be listed raises OSError with the path (for the
    first two FileNotFoundError, "no day files"); folders that a glob
    matched and that hold none are passed over."""
    return [path for path, _host in _sources(items)]


_TAKES = "read() takes a path, a list of paths, a folder or a mapping"


def _hosted(source, takes=_TAKES):
    """(path as bytes, host) of each file `source` stands for: its folder's
    name is each file's host, or, for a mapping {host: path_or_paths}, the
    key it is given under, the hosts in the mapping's order."""
    if isinstance(source, _collections_abc.Mapping):
        found = []
        for host, paths in source.items():
            if not isinstance(host, str):
                raise TypeError(f"a host must be a str, not "
                                f"{type(host).__name__}")
            found += [(path, host) for path, _folder in
                      _sources(_items(paths, takes))]
        return found
    return _sources(_items(source, takes))


def _paths(source):
    """The files `source` stands for: as shown (str, as os.fsdecode gives
    them), as given to the core (bytes), and their hosts."""
    found = _hosted(source)
    raw = [path for path, _host in found]
    return ([_os.fsdecode(p) for p in raw], raw,
            [host for _path, host in found])

