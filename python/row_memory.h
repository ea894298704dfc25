// SPDX-License-Identifier: MIT
// Memory for the rows of an array that grows while a file is read: address
// space that grows with the rows, made resident a large step ahead of the
// rows written (one fault per page is what fresh memory costs most), and
// handed to numpy at the size used.
#ifndef PYTHON_ROW_MEMORY_H_
#define PYTHON_ROW_MEMORY_H_

#include <cstddef>

namespace dayfile_python {

class RowMemory {
 public:
  RowMemory() = default;
  ~RowMemory();
  RowMemory(const RowMemory&) = delete;
  RowMemory& operator=(const RowMemory&) = delete;

  // At least `bytes`, keeping what is there. False if it cannot be had.
  bool Reserve(std::size_t bytes);
  // Makes [0, bytes) ready to write, ahead of need.
  void Prepare(std::size_t bytes);
  void* data() const { return data_; }
  // Returns the memory now, leaving none.
  void Free();
  std::size_t capacity() const { return capacity_; }

  // Gives up the memory, cut to `used` bytes (at least one); `free_it`
  // returns it later, with `length`.
  void* Release(std::size_t used, std::size_t& length);
  static void Free(void* data, std::size_t length);

 private:
  void* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t prepared_ = 0;
};

}  // namespace dayfile_python

#endif  // PYTHON_ROW_MEMORY_H_
