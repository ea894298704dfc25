// SPDX-License-Identifier: MIT
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "python/row_memory.h"

namespace dayfile_python {

namespace {

std::size_t PageSize() {
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

std::size_t RoundUp(std::size_t bytes) {
  const std::size_t page = PageSize();
  return (bytes + page - 1) / page * page;
}

// Made resident this far ahead of the rows written.
constexpr std::size_t kPrepareStep = std::size_t{2} << 20;

}  // namespace

RowMemory::~RowMemory() {
  if (data_ != nullptr) munmap(data_, capacity_);
}

bool RowMemory::Reserve(std::size_t bytes) {
  bytes = RoundUp(std::max<std::size_t>(bytes, 1));
  if (bytes <= capacity_) return true;
  void* grown;
  if (data_ == nullptr) {
    // Address space only: nothing is resident until prepared or written.
    grown = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  } else {
#if defined(MREMAP_MAYMOVE)
    // Linux moves the pages instead of copying them.
    grown = mremap(data_, capacity_, bytes, MREMAP_MAYMOVE);
#else
    grown = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (grown != MAP_FAILED) {
      std::memcpy(grown, data_, capacity_);
      munmap(data_, capacity_);
    }
#endif
  }
  if (grown == MAP_FAILED) return false;
  data_ = grown;
  capacity_ = bytes;
  return true;
}

void RowMemory::Prepare(std::size_t bytes) {
  if (bytes <= prepared_) return;
  const std::size_t until = std::min(capacity_, RoundUp(bytes + kPrepareStep));
#if defined(MADV_POPULATE_WRITE)
  // One call makes the step resident, instead of a fault for each page;
  // kernels without it fault page by page as the rows are written.
  madvise(static_cast<char*>(data_) + prepared_, until - prepared_,
          MADV_POPULATE_WRITE);
#endif
  prepared_ = until;
}

void* RowMemory::Release(std::size_t used, std::size_t& length) {
  length = RoundUp(std::max<std::size_t>(used, 1));
  if (data_ == nullptr) {
    Reserve(length);
  } else if (length < capacity_) {
    munmap(static_cast<char*>(data_) + length, capacity_ - length);
  }
  void* data = data_;
  data_ = nullptr;
  capacity_ = prepared_ = 0;
  return data;
}

void RowMemory::Free(void* data, std::size_t length) { munmap(data, length); }

}  // namespace dayfile_python
