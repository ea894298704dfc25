// SPDX-License-Identifier: MIT
#include "python/errors.h"

namespace py = pybind11;

namespace dayfile_python {

// Failures become Python exceptions in two steps: the interpreter's error state is set, then
// error_already_set is thrown, which picks that state up and carries it through the C++ frames.
// The GIL must be held throughout.
py::object PathObject(const std::string& path) {
  return py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefaultAndSize(
      path.data(), static_cast<Py_ssize_t>(path.size())));
}

void RaiseOSError(const day::Status& status, const std::string& path) {
  py::object error =
      py::module_::import("builtins")
          .attr("OSError")(status.code(), status.message(), PathObject(path));
  // OSError called with an errno may return a subclass, such as FileNotFoundError for ENOENT, so
  // the type is read from the object made.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())),
                  error.ptr());
  throw py::error_already_set();
}

void RaiseFailure(const Failure& failure,
                  const std::vector<std::string>& paths) {
  switch (failure.why) {
    case Failure::Why::kInterrupted:
      // A signal handler's exception is set; a stop asked for otherwise
      // (off the main thread, where handlers do not run) is an interrupt.
      if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
      throw py::error_already_set();
    case Failure::Why::kMemory: {
      // An index past the paths means there is no file to name.
      py::str text = failure.file < paths.size()
                         ? py::str("not enough memory for the rows of {}")
                               .format(PathObject(paths[failure.file]))
                         : py::str("not enough memory for the rows");
      PyErr_SetObject(PyExc_MemoryError, text.ptr());
      throw py::error_already_set();
    }
    case Failure::Why::kStatus:
      break;
  }
  // Only kStatus arrives here, and it needs failure.file below paths.size().
  RaiseOSError(failure.status, paths[failure.file]);
}

}  // namespace dayfile_python
