// SPDX-License-Identifier: MIT
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "python/row_memory.h"

namespace dayfile_python {

namespace {

std::size_t PageSize() {
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// Reservations start and grow in steps of a large page, so that the kernel
// can back them with large pages: one fault and one zeroing per 2 MiB
// instead of one per 4 KiB is most of what fresh rows cost.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t bytes, std::size_t step) {
  return (bytes + step - 1) / step * step;
}

// Made resident this far ahead of the rows written.
constexpr std::size_t kPrepareStep = kLargePage;

// Address space only, `bytes` long and starting on a large page: nothing
// is resident until prepared or written.
void* MapAligned(std::size_t bytes) {
  const std::size_t padded = bytes + kLargePage;
  void* mapped = mmap(nullptr, padded, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = RoundUp(start, kLargePage);
  if (aligned > start) munmap(mapped, aligned - start);
  const std::uintptr_t end = start + padded;
  if (end > aligned + bytes) {
    munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
  }
  void* data = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
  // A hint: where large pages are off or refused, pages stay small.
  madvise(data, bytes, MADV_HUGEPAGE);
#endif
  return data;
}

// Blocks given back are kept for the next rows, up to kKept bytes in all:
// fresh memory costs a fault and a zeroing for every page, which a reader
// of file after file (a dask worker, say) would pay again and again.
constexpr std::size_t kKept = std::size_t{64} << 20;

struct Kept {
  void* data;
  std::size_t length;
};

class KeptBlocks {
 public:
  // A kept block of at least `bytes` and not much more; false if none.
  bool Take(std::size_t bytes, Kept& block) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      if (blocks_[i].length >= bytes && blocks_[i].length <= 2 * bytes) {
        block = blocks_[i];
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i));
        kept_ -= block.length;
        return true;
      }
    }
    return false;
  }
  // Keeps `block` if there is room, else returns it to the system.
  void Give(Kept block) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (kept_ + block.length <= kKept) {
        blocks_.push_back(block);
        kept_ += block.length;
        return;
      }
    }
    munmap(block.data, block.length);
  }

 private:
  std::mutex mutex_;
  std::vector<Kept> blocks_;
  std::size_t kept_ = 0;
};

// Never destroyed: arrays may outlive the module's static objects.
KeptBlocks& Blocks() {
  static auto* blocks = new KeptBlocks;
  return *blocks;
}

}  // namespace

RowMemory::~RowMemory() { Free(); }

void RowMemory::Free() {
  if (data_ != nullptr) Free(data_, capacity_);
  data_ = nullptr;
  capacity_ = prepared_ = 0;
}

bool RowMemory::Reserve(std::size_t bytes) {
  bytes = RoundUp(std::max<std::size_t>(bytes, 1), kLargePage);
  if (bytes <= capacity_) return true;
  Kept kept;
  if (data_ == nullptr && Blocks().Take(bytes, kept)) {
    // Resident already: every page of it was written before.
    data_ = kept.data;
    capacity_ = prepared_ = kept.length;
    return true;
  }
  void* grown = MapAligned(bytes);
  if (grown == nullptr) return false;
  if (data_ != nullptr) {
#if defined(MREMAP_MAYMOVE) && defined(MREMAP_FIXED)
    // Linux moves the pages, large ones whole, instead of copying them.
    if (mremap(data_, capacity_, capacity_, MREMAP_MAYMOVE | MREMAP_FIXED,
               grown) == MAP_FAILED) {
      munmap(grown, bytes);
      return false;
    }
#else
    std::memcpy(grown, data_, capacity_);
    munmap(data_, capacity_);
#endif
  }
  data_ = grown;
  capacity_ = bytes;
  return true;
}

void RowMemory::Prepare(std::size_t bytes) {
  if (bytes <= prepared_) return;
  const std::size_t until =
      std::min(capacity_, RoundUp(bytes + kPrepareStep, kLargePage));
#if defined(MADV_POPULATE_WRITE)
  // One call makes the step resident, instead of a fault for each page;
  // kernels without it fault page by page as the rows are written.
  madvise(static_cast<char*>(data_) + prepared_, until - prepared_,
          MADV_POPULATE_WRITE);
#endif
  prepared_ = until;
}

void* RowMemory::Release(std::size_t used, std::size_t& length) {
  length = RoundUp(std::max<std::size_t>(used, 1), PageSize());
  if (data_ == nullptr) {
    if (!Reserve(length)) return nullptr;
  }
  if (length < capacity_) {
    munmap(static_cast<char*>(data_) + length, capacity_ - length);
  }
  void* data = data_;
  data_ = nullptr;
  capacity_ = prepared_ = 0;
  return data;
}

void RowMemory::Free(void* data, std::size_t length) {
  Blocks().Give(Kept{data, length});
}

}  // namespace dayfile_python
