// SPDX-License-Identifier: MIT
// Work split over threads: the calling thread takes a share too, and all
// have finished when the call returns.
#ifndef PYTHON_PARALLEL_H_
#define PYTHON_PARALLEL_H_

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace dayfile_python {

// The threads to use for `items` when `wanted` are asked for: never more
// than there are items, at least one.
inline unsigned ThreadsFor(std::size_t items, unsigned wanted) {
  return static_cast<unsigned>(
      std::max<std::size_t>(1, std::min<std::size_t>(items, wanted)));
}

// Calls part(begin, end) on `threads` contiguous parts of [0, count).
template <typename Part>
void ForEachPart(std::size_t count, unsigned threads, const Part& part) {
  threads = ThreadsFor(count, threads);
  std::vector<std::thread> pool;
  pool.reserve(threads - 1);
  for (unsigned t = 1; t < threads; ++t) {
    pool.emplace_back([&part, count, threads, t] {
      part(count * t / threads, count * (t + 1) / threads);
    });
  }
  part(0, count / threads);
  for (std::thread& thread : pool) thread.join();
}

}  // namespace dayfile_python

#endif  // PYTHON_PARALLEL_H_
