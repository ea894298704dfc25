// SPDX-License-Identifier: MIT
// The columns of one frame, carved out of one block of memory in large
// pages, instead of a fault for each small page of each column. The block
// is returned once every column made from it is gone.
#ifndef PYTHON_COLUMN_BLOCK_H_
#define PYTHON_COLUMN_BLOCK_H_

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <vector>

namespace dayfile_python {

class ColumnBlock {
 public:
  explicit ColumnBlock(pybind11::ssize_t rows) : rows_(rows) {}

  // Room for a column of `type`; its place in the block.
  void Plan(const pybind11::dtype& type);

  // The columns planned, in order, as arrays that share the block; where
  // each one's memory is in `data`.
  pybind11::list Make(std::vector<void*>& data);

 private:
  static constexpr std::size_t kAlignment = 64;  // a cache line
  pybind11::ssize_t rows_;
  std::size_t size_ = 0;
  std::vector<std::size_t> offsets_;
  std::vector<pybind11::dtype> types_;
};

}  // namespace dayfile_python

#endif  // PYTHON_COLUMN_BLOCK_H_
