// SPDX-License-Identifier: MIT
// The inputs a person names as the day files they stand for, by the one
// rule daycat expands them with, for the package's Python side.
#ifndef PYTHON_SOURCES_BINDING_H_
#define PYTHON_SOURCES_BINDING_H_

#include <pybind11/pybind11.h>

namespace dayfile_python {

// Adds `sources(inputs)` to the module: for each day file, in order,
// (path, errno, message, host), paths and hosts as bytes; errno 0 for a
// file to read, else the error that input is, said in its place; and
// `host_of(path)`, the host of one path by the same rule.
void BindSources(pybind11::module_& m);

}  // namespace dayfile_python

#endif  // PYTHON_SOURCES_BINDING_H_
