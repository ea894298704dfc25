// SPDX-License-Identifier: MIT
#include "python/sources_binding.h"

#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "reader/sources.h"

namespace dayfile_python {

namespace py = pybind11;

namespace {

py::list Sources(const std::vector<std::string>& inputs) {
  std::vector<day::Source> sources;
  {
    // Listing folders may wait on the disk.
    py::gil_scoped_release unlocked;
    sources = day::ExpandSources(inputs);
  }
  py::list found;
  for (const day::Source& source : sources) {
    const std::string& message = source.status.message();
    // The message as os.fsdecode would give it: it may hold a name.
    py::object text =
        py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefaultAndSize(
            message.data(), static_cast<Py_ssize_t>(message.size())));
    found.append(py::make_tuple(py::bytes(source.path),
                                source.status.ok() ? 0 : source.status.code(),
                                text, py::bytes(source.host)));
  }
  return found;
}

}  // namespace

void BindSources(py::module_& m) {
  m.def("sources", &Sources, py::arg("inputs"));
  m.def(
      "host_of",
      [](const std::string& path) { return py::bytes(day::HostOf(path)); },
      py::arg("path"));
}

}  // namespace dayfile_python
