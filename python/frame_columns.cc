// SPDX-License-Identifier: MIT
#include "python/frame_columns.h"

#include "format/records.h"
#include "python/parallel.h"

namespace dayfile_python {

namespace {

// Below this many rows one thread does it all: starting threads would
// cost more than it saves.
constexpr std::size_t kRowsPerThread = std::size_t{1} << 16;

unsigned ThreadsForRows(std::size_t count, unsigned threads) {
  return ThreadsFor(count / kRowsPerThread, threads);
}

std::int8_t KindCode(std::uint32_t kind) {
  switch (kind) {
    case day::kKindA:
      return 0;
    case day::kKindB:
      return 1;
    case day::kKindM:
      return 2;
    case day::kKindT:
      return 3;
    default:  // day::kKindX: framing lets no other letter through
      return 4;
  }
}

template <typename Code>
void WriteCodes(const FileCodes& file, std::size_t i, std::uint32_t index) {
  static_cast<Code*>(file.out)[i] = static_cast<Code>(file.of_file[index]);
}

// Each row's file code, at the width the codes have.
template <typename Row>
void FillFileCodes(const Row* rows, std::size_t begin, std::size_t end,
                   const FileCodes& file) {
  switch (file.code_size) {
    case 1:
      for (std::size_t i = begin; i < end; ++i) {
        WriteCodes<std::int8_t>(file, i, rows[i].file);
      }
      break;
    case 2:
      for (std::size_t i = begin; i < end; ++i) {
        WriteCodes<std::int16_t>(file, i, rows[i].file);
      }
      break;
    case 4:
      for (std::size_t i = begin; i < end; ++i) {
        WriteCodes<std::int32_t>(file, i, rows[i].file);
      }
      break;
    default:
      for (std::size_t i = begin; i < end; ++i) {
        WriteCodes<std::int64_t>(file, i, rows[i].file);
      }
  }
}

}  // namespace

void FillColumns(const MarkRow* rows, std::size_t count, const MarkColumns& out,
                 unsigned threads) {
  ForEachPart(count, ThreadsForRows(count, threads),
              [&](std::size_t begin, std::size_t end) {
                FillFileCodes(rows, begin, end, out.file);
                for (std::size_t i = begin; i < end; ++i) {
                  const MarkRow& row = rows[i];
                  out.offset[i] = row.offset;
                  out.number[i] = row.number;
                  out.time_ms[i] = row.time_ms;
                  out.time_ns[i] = Nanoseconds(row.time_ms);
                  out.kind[i] = KindCode(row.kind);
                  for (int v = 0; v < 4; ++v) out.values[v][i] = row.values[v];
                }
              });
}

void FillColumns(const ClosingRow* rows, std::size_t count,
                 const ClosingColumns& out, unsigned threads) {
  ForEachPart(count, ThreadsForRows(count, threads),
              [&](std::size_t begin, std::size_t end) {
                FillFileCodes(rows, begin, end, out.file);
                for (std::size_t i = begin; i < end; ++i) {
                  const ClosingRow& row = rows[i];
                  out.offset[i] = row.offset;
                  out.time_ms[i] = row.time_ms;
                  out.time_ns[i] = Nanoseconds(row.time_ms);
                  for (int v = 0; v < 5; ++v) out.values[v][i] = row.values[v];
                }
              });
}

}  // namespace dayfile_python
