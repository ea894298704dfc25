// SPDX-License-Identifier: MIT
#include "python/frame_columns.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace dayfile_python {

namespace {

// Calls part(begin, end) on `threads` contiguous parts of [0, count); the
// calling thread takes a share too, and all have finished on return.
template <typename Part>
void ForEachPart(std::size_t count, unsigned threads, const Part& part) {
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

// Below this many rows one thread does it all: starting threads would
// cost more than it saves.
constexpr std::size_t kRowsPerThread = std::size_t{1} << 16;

// Never more threads than shares of rows, at least one.
unsigned ThreadsForRows(std::size_t count, unsigned threads) {
  return static_cast<unsigned>(std::max<std::size_t>(
      1, std::min<std::size_t>(count / kRowsPerThread, threads)));
}

// The code of each kind letter, by its byte: framing lets no other letter
// through than the five.
struct KindCodes {
  std::int8_t of[256] = {};
  constexpr KindCodes() {
    for (std::size_t i = 0; kKindCategories[i] != 0; ++i) {
      of[static_cast<unsigned char>(kKindCategories[i])] =
          static_cast<std::int8_t>(i);
    }
  }
};
constexpr KindCodes kKindCodes;

std::int8_t KindCode(std::uint32_t kind) { return kKindCodes.of[kind & 0xff]; }

// A row whose file index is past the files given (rows made by hand) is
// given code -1 and noted, so that the call fails rather than read past
// the codes.
template <typename Code, typename Row>
void WriteCodes(const Row* rows, std::size_t begin, std::size_t end,
                const FileCodes& file) {
  Code* __restrict out = static_cast<Code*>(file.out);
  bool past = false;
  for (std::size_t i = begin; i < end; ++i) {
    const std::uint32_t index = rows[i].file;
    if (index < file.files) {
      out[i] = static_cast<Code>(file.of_file[index]);
    } else {
      out[i] = -1;
      past = true;
    }
  }
  if (past) file.past_files->store(true, std::memory_order_relaxed);
}

// Each row's file code, at the width the codes have.
template <typename Row>
void FillFileCodes(const Row* rows, std::size_t begin, std::size_t end,
                   const FileCodes& file) {
  switch (file.code_size) {
    case 1:
      WriteCodes<std::int8_t>(rows, begin, end, file);
      break;
    case 2:
      WriteCodes<std::int16_t>(rows, begin, end, file);
      break;
    case 4:
      WriteCodes<std::int32_t>(rows, begin, end, file);
      break;
    default:
      WriteCodes<std::int64_t>(rows, begin, end, file);
  }
}

}  // namespace

// One pass over the rows, each field to its column; the columns are the
// frame's own memory, so nothing they point at is read back.
void FillColumns(const MarkRow* rows, std::size_t count, const MarkColumns& out,
                 unsigned threads) {
  ForEachPart(count, ThreadsForRows(count, threads),
              [&](std::size_t begin, std::size_t end) {
                FillFileCodes(rows, begin, end, out.file);
                std::uint64_t* __restrict offset = out.offset;
                std::int32_t* __restrict number = out.number;
                std::int64_t* __restrict time_ms = out.time_ms;
                std::int64_t* __restrict time_ns = out.time_ns;
                std::int8_t* __restrict kind = out.kind;
                std::int32_t* __restrict v0 = out.values[0];
                std::int32_t* __restrict v1 = out.values[1];
                std::int32_t* __restrict v2 = out.values[2];
                std::int32_t* __restrict v3 = out.values[3];
                for (std::size_t i = begin; i < end; ++i) {
                  const MarkRow& row = rows[i];
                  offset[i] = row.offset;
                  number[i] = row.number;
                  time_ms[i] = row.time_ms;
                  time_ns[i] = Nanoseconds(row.time_ms);
                  kind[i] = KindCode(row.kind);
                  v0[i] = row.values[0];
                  v1[i] = row.values[1];
                  v2[i] = row.values[2];
                  v3[i] = row.values[3];
                }
              });
}

void FillColumns(const ClosingRow* rows, std::size_t count,
                 const ClosingColumns& out, unsigned threads) {
  ForEachPart(count, ThreadsForRows(count, threads),
              [&](std::size_t begin, std::size_t end) {
                FillFileCodes(rows, begin, end, out.file);
                std::uint64_t* __restrict offset = out.offset;
                std::int64_t* __restrict time_ms = out.time_ms;
                std::int64_t* __restrict time_ns = out.time_ns;
                std::int32_t* __restrict v0 = out.values[0];
                std::int32_t* __restrict v1 = out.values[1];
                std::int32_t* __restrict v2 = out.values[2];
                std::int32_t* __restrict v3 = out.values[3];
                std::int32_t* __restrict v4 = out.values[4];
                for (std::size_t i = begin; i < end; ++i) {
                  const ClosingRow& row = rows[i];
                  offset[i] = row.offset;
                  time_ms[i] = row.time_ms;
                  time_ns[i] = Nanoseconds(row.time_ms);
                  v0[i] = row.values[0];
                  v1[i] = row.values[1];
                  v2[i] = row.values[2];
                  v3[i] = row.values[3];
                  v4[i] = row.values[4];
                }
              });
}

}  // namespace dayfile_python
