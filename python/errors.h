// SPDX-License-Identifier: MIT
// The failures of the compiled core as the Python exceptions people see:
// OSError with the system's errno, the reading layer's message and the
// path (its subclass follows the number), MemoryError naming the file.
#ifndef PYTHON_ERRORS_H_
#define PYTHON_ERRORS_H_

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "python/read_files.h"
#include "reader/status.h"

namespace dayfile_python {

// A path as Python shows it: decoded as os.fsdecode does, so that a name
// that is not UTF-8 comes back as the str os.listdir gives.
pybind11::object PathObject(const std::string& path);

// OSError (FileNotFoundError, ...) for `status` on `path`.
[[noreturn]] void RaiseOSError(const day::Status& status,
                               const std::string& path);

// The exception for a read of `paths` that ended with `failure`; for an
// interruption, the one already set, else KeyboardInterrupt.
[[noreturn]] void RaiseFailure(const Failure& failure,
                               const std::vector<std::string>& paths);

}  // namespace dayfile_python

#endif  // PYTHON_ERRORS_H_
