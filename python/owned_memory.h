// SPDX-License-Identifier: MIT
// Memory of the core's (row_memory.h) handed to numpy: the one capsule
// that owns it returns it once the last array made from it is gone.
#ifndef PYTHON_OWNED_MEMORY_H_
#define PYTHON_OWNED_MEMORY_H_

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <vector>

#include "python/rows.h"

namespace dayfile_python {

// The owner of `data`, as RowMemory::Release gave it, `length` with it.
pybind11::capsule OwnerOf(void* data, std::size_t length);

// Hands rows to numpy as bytes, which the package views as its dtype.
template <typename Row>
pybind11::array BytesOf(Rows<Row>& rows) {
  std::size_t bytes = 0, length = 0;
  void* data = rows.Release(bytes, length);
  pybind11::capsule owner = OwnerOf(data, length);
  return pybind11::array(
      pybind11::dtype("u1"),
      std::vector<pybind11::ssize_t>{static_cast<pybind11::ssize_t>(bytes)},
      std::vector<pybind11::ssize_t>{1}, data, owner);
}

}  // namespace dayfile_python

#endif  // PYTHON_OWNED_MEMORY_H_
