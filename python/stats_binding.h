// SPDX-License-Identifier: MIT
// The aggregates of day files (reader/aggregate.h) for the package's
// Python side: computed without the GIL on every core, handed back as one
// numpy array per column.
#ifndef PYTHON_STATS_BINDING_H_
#define PYTHON_STATS_BINDING_H_

#include <pybind11/pybind11.h>

namespace dayfile_python {

// Adds `stats(paths, hosts, every_ms, by_kind, by_host, since, until,
// threads)` and `parse_width(text)` to the module.
void BindStats(pybind11::module_& m);

}  // namespace dayfile_python

#endif  // PYTHON_STATS_BINDING_H_
