# SPDX-License-Identifier: MIT
"""Builds the compiled core and the SQLite extension with the project's
CMake (the folder above this one) for the interpreter that runs the build,
and puts them in the package beside its Python files."""
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def project_version():
    """The project's one version, from its CMakeLists.txt."""
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"project\(\w+\s+VERSION\s+([0-9.]+)", f.read())
    if not found:
        raise RuntimeError(f"{ROOT}/CMakeLists.txt: no project version")
    return found.group(1)


# Found beside the compiled core once installed: the package carries its own
# build of the extension.
EXTENSION_PATHS = '''\
# Written by the package build: where the SQLite extension is.
import os as _os
PATHS = [_os.path.join(_os.path.dirname(_os.path.abspath(__file__)),
                       "libsqlite3_mod_dayfile.so")]
'''


class CMakeBuild(build_ext):
    """The one extension is the project's CMake target dayfile_core."""

    def build_extension(self, ext):
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        configure = [
            "cmake", "-S", ROOT, "-B", build,
            "-DCMAKE_BUILD_TYPE=Release",
            f"-DPython3_EXECUTABLE={sys.executable}",
            "-DBUILD_TESTING=OFF", "-DDAYFILE_BUILD_DAYCAT=OFF",
            "-DDAYFILE_BUILD_EXAMPLES=OFF", "-DDAYFILE_BUILD_BENCH=OFF",
        ]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(
            len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity")
            else os.cpu_count() or 1)
        targets = ["dayfile_core"]
        sqlite = os.path.join(build, "sqlite")
        if os.path.isdir(sqlite):
            targets.append("dayfile_sqlite")
        subprocess.run(["cmake", "--build", build, "-j", jobs, "--target",
                        *targets], check=True)

        built = os.path.join(build, "python", "dayfile")
        core = [name for name in os.listdir(built)
                if name.startswith("_core.") and name.endswith(".so")]
        if len(core) != 1:
            raise RuntimeError(f"{built}: expected one compiled core, found "
                               f"{core or 'none'}")
        target = self.get_ext_fullpath(ext.name)
        package = os.path.dirname(target)
        os.makedirs(package, exist_ok=True)
        shutil.copyfile(os.path.join(built, core[0]), target)
        shutil.copyfile(os.path.join(built, "_version.py"),
                        os.path.join(package, "_version.py"))
        if "dayfile_sqlite" in targets:
            shutil.copyfile(os.path.join(sqlite, "libsqlite3_mod_dayfile.so"),
                            os.path.join(package, "libsqlite3_mod_dayfile.so"))
            paths = EXTENSION_PATHS
        else:
            paths = ("# Written by the package build: built without the "
                     "SQLite extension.\nPATHS = []\n")
        with open(os.path.join(package, "_extension.py"), "w",
                  encoding="utf-8") as f:
            f.write(paths)


setup(version=project_version(),
      ext_modules=[Extension("dayfile._core", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
