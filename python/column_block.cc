// SPDX-License-Identifier: MIT
#include "python/column_block.h"

#include <new>

#include "python/owned_memory.h"
#include "python/row_memory.h"

namespace py = pybind11;

namespace dayfile_python {

// Layout comes before memory: each Plan call only records where its column starts, then Make
// reserves the total once and hands out arrays that point into it, so every column must be planned
// before Make is called.
void ColumnBlock::Plan(const py::dtype& type) {
  const std::size_t bytes = static_cast<std::size_t>(rows_) *
                            static_cast<std::size_t>(type.itemsize());
  offsets_.push_back(size_);
  types_.push_back(type);
  // Rounding up keeps the next column's start a multiple of 64: 100 rows of 4 bytes take 400, so
  // size_ grows by 448.
  size_ += (bytes + kAlignment - 1) / kAlignment * kAlignment;
}

py::list ColumnBlock::Make(std::vector<void*>& data) {
  // Not made resident here: the threads that fill the columns fault in
  // their own parts, at once.
  RowMemory memory;
  if (!memory.Reserve(size_)) throw std::bad_alloc();
  std::size_t length = 0;
  void* block = memory.Release(size_, length);
  if (block == nullptr) throw std::bad_alloc();
  py::capsule owner = OwnerOf(block, length);
  py::list columns;
  for (std::size_t i = 0; i < types_.size(); ++i) {
    void* at = static_cast<char*>(block) + offsets_[i];
    data.push_back(at);
    // Given a base object, numpy views this memory; without `owner` pybind11 would copy it.
    columns.append(py::array(types_[i], std::vector<py::ssize_t>{rows_},
                             std::vector<py::ssize_t>{types_[i].itemsize()}, at,
                             owner));
  }
  return columns;
}

}  // namespace dayfile_python
