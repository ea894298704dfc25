// SPDX-License-Identifier: MIT
// The rows of a table turned into the contiguous columns a pandas frame is
// made of, so that pandas takes each without copying it: categorical codes
// for `file` and `kind`, times in nanoseconds with NaT where pandas cannot
// hold them, every other field as it is.
#ifndef PYTHON_FRAME_COLUMNS_H_
#define PYTHON_FRAME_COLUMNS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "format/records.h"
#include "python/rows.h"

namespace dayfile_python {

// The letters of the `kind` categories, in the order of their codes.
constexpr char kKindCategories[] = {day::kKindA, day::kKindB, day::kKindM,
                                    day::kKindT, day::kKindX, 0};

// Where the columns go; `of_file` maps a row's file index (below `files`)
// to the code of its category, written as `code_size`-byte integers (the
// width pandas gives codes for that many categories). `past_files` is set
// where a row's index is not below `files`.
struct FileCodes {
  const std::int64_t* of_file = nullptr;
  std::size_t files = 0;
  std::size_t code_size = 0;
  void* out = nullptr;
  std::atomic<bool>* past_files = nullptr;
};

struct MarkColumns {
  FileCodes file;
  std::uint64_t* offset = nullptr;
  std::int32_t* number = nullptr;
  std::int64_t* time_ms = nullptr;
  std::int64_t* time_ns = nullptr;
  std::int8_t* kind = nullptr;
  std::int32_t* values[4] = {};
};

struct ClosingColumns {
  FileCodes file;
  std::uint64_t* offset = nullptr;
  std::int64_t* time_ms = nullptr;
  std::int64_t* time_ns = nullptr;
  std::int32_t* values[5] = {};
};

// Stored milliseconds as datetime64[ns]: NaT for the no-time value and for
// times beyond what 64-bit nanoseconds hold (1677 to 2262).
constexpr std::int64_t kNaT = INT64_MIN;
constexpr std::int64_t kNanosecondLimitMs = INT64_MAX / 1000000;
inline std::int64_t Nanoseconds(std::int64_t time_ms) {
  return time_ms >= -kNanosecondLimitMs && time_ms <= kNanosecondLimitMs
             ? time_ms * 1000000
             : kNaT;
}

void FillColumns(const MarkRow* rows, std::size_t count, const MarkColumns& out,
                 unsigned threads);
void FillColumns(const ClosingRow* rows, std::size_t count,
                 const ClosingColumns& out, unsigned threads);

}  // namespace dayfile_python

#endif  // PYTHON_FRAME_COLUMNS_H_
