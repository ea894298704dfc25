// SPDX-License-Identifier: MIT
// Reading a list of day files into one set of rows, in file order: one file
// after another, or several at once on a pool of threads, each file into
// rows of its own that are then copied in place.
#ifndef PYTHON_READ_FILES_H_
#define PYTHON_READ_FILES_H_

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

// Reads `paths` through `selection` into `rows`, row `file` fields giving
// the index of each path, with up to `threads` threads (only regular files
// are read in parallel; a pipe or a terminal is read where it is, in
// turn). `interrupted` is asked now and then from the calling thread
// alone; true ends the read. The failure of the first path in the list
// that failed, if any; the rows are then incomplete.
std::optional<Failure> ReadFiles(const std::vector<std::string>& paths,
                                 const day::Selection& selection,
                                 unsigned threads,
                                 const std::function<bool()>& interrupted,
                                 RowSink& rows);

}  // namespace dayfile_python

#endif  // PYTHON_READ_FILES_H_
