// SPDX-License-Identifier: MIT
// Reading a list of day files into one set of rows, in file order: one file
// after another, or on several threads, each regular file cut into parts
// whose rows are written straight into their place.
#ifndef PYTHON_READ_FILES_H_
#define PYTHON_READ_FILES_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "python/rows.h"
#include "reader/selection.h"
#include "reader/status.h"

namespace dayfile_python {

// Why a read ended early: the reading layer's status, memory that could
// not be had, or an interruption (a signal whose Python handler raised).
struct Failure {
  enum class Why { kStatus, kMemory, kInterrupted } why = Why::kStatus;
  day::Status status;
  // The index of the path that failed; the number of paths for none.
  std::size_t file = 0;
};

// The bytes of a part of a regular file read on a thread of its own, at
// the least: large enough that cutting and handing parts over costs
// little, small enough that the threads share even one file evenly.
constexpr std::uint64_t kPartBytes = std::uint64_t{4} << 20;

// Reads `paths` through `selection` into `rows`, row `file` fields giving
// the index of each path, with up to `threads` threads: regular files are
// cut into parts read at once, of `part_bytes` where given (0: kPartBytes,
// or larger where the files are so large that each thread would have more
// than a few dozen parts); where a path is a pipe, a terminal or standard
// input, every path is read in turn here. The rows are the same whatever
// the threads. `interrupted` is asked now and then from the calling thread
// alone; true ends the read. The failure of the first path in the list
// that failed, if any; the rows are then incomplete.
std::optional<Failure> ReadFiles(const std::vector<std::string>& paths,
                                 const day::Selection& selection,
                                 unsigned threads,
                                 const std::function<bool()>& interrupted,
                                 RowSink& rows, std::uint64_t part_bytes = 0);

}  // namespace dayfile_python

#endif  // PYTHON_READ_FILES_H_
