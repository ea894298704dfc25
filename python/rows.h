// SPDX-License-Identifier: MIT
// The rows of the package's three arrays as the compiled core writes them:
// one struct per table, laid out as numpy views it with the package's
// dtypes, and the sink that turns each entry the reader finds into a row.
#ifndef PYTHON_ROWS_H_
#define PYTHON_ROWS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#include "format/records.h"
#include "python/row_memory.h"
#include "reader/scanner.h"

namespace dayfile_python {

struct MarkRow {
  std::uint64_t offset;
  std::int64_t time_ms;
  // datetime64[ms]: the same value; the no-time marker is NaT.
  std::int64_t time;
  std::uint32_t file;
  std::int32_t number;
  std::uint32_t kind;  // U1: one UCS-4 code point
  std::int32_t values[4];
  std::uint32_t padding;
};
static_assert(sizeof(MarkRow) == 56, "no padding but the one field");

struct ClosingRow {
  std::uint64_t offset;
  std::int64_t time_ms;
  std::int64_t time;
  std::uint32_t file;
  std::int32_t values[5];
};
static_assert(sizeof(ClosingRow) == 48, "no padding");

struct DamageRow {
  std::uint64_t offset;
  std::uint64_t length;
  // Of the records either side of the run in its file; the no-time value
  // where there is none or it has no time.
  std::int64_t time_before_ms;
  std::int64_t time_after_ms;
  std::uint32_t file;
  std::uint8_t incomplete;
  std::uint8_t padding[3];
};
static_assert(sizeof(DamageRow) == 40, "no padding but the one field");

// The rows of one array, in memory that grows with them (row_memory.h).
template <typename Row>
class Rows {
 public:
  std::size_t size() const { return size_; }
  const Row* data() const { return static_cast<const Row*>(memory_.data()); }

  Row& Add() {
    if ((size_ + 1) * sizeof(Row) > memory_.capacity()) {
      Reserve(
          std::max<std::size_t>(1024, 2 * memory_.capacity() / sizeof(Row)));
    }
    memory_.Prepare((size_ + 1) * sizeof(Row));
    return static_cast<Row*>(memory_.data())[size_++];
  }

  // Room for up to `count` rows, to be written in place from several
  // threads at once (each page is made resident by the thread that writes
  // it first); false if the address space cannot be had.
  bool ReserveInPlace(std::size_t count) {
    return memory_.Reserve(count * sizeof(Row));
  }
  Row* mutable_data() { return static_cast<Row*>(memory_.data()); }
  std::size_t capacity() const { return memory_.capacity() / sizeof(Row); }
  // The rows written in place: the first `count`.
  void Resize(std::size_t count) { size_ = count; }
  // No rows, the memory kept for the next ones.
  void Reset() { size_ = 0; }
  // No rows, the memory returned.
  void Clear() {
    memory_.Free();
    size_ = 0;
  }

  // Gives the memory up, cut to the rows used; RowMemory::Free returns it.
  void* Release(std::size_t& bytes, std::size_t& length) {
    bytes = size_ * sizeof(Row);
    void* rows = memory_.Release(bytes, length);
    if (rows == nullptr) throw std::bad_alloc();
    size_ = 0;
    return rows;
  }

 private:
  void Reserve(std::size_t count) {
    if (!memory_.Reserve(count * sizeof(Row))) throw std::bad_alloc();
  }

  RowMemory memory_;
  std::size_t size_ = 0;
};

// One row of each table from an entry of the reader.
inline MarkRow MarkRowOf(const day::Entry& entry, std::uint32_t file) {
  const day::MarkRecord m = day::DecodeMarkRecord(entry.bytes);
  return MarkRow{entry.offset,
                 m.time_ms,
                 m.time_ms,
                 file,
                 m.number,
                 static_cast<unsigned char>(m.kind),
                 {m.values[0], m.values[1], m.values[2], m.values[3]},
                 0};
}

inline ClosingRow ClosingRowOf(const day::Entry& entry, std::uint32_t file) {
  const day::ClosingRecord c = day::DecodeClosingRecord(entry.bytes);
  return ClosingRow{
      entry.offset,
      c.time_ms,
      c.time_ms,
      file,
      {c.values[0], c.values[1], c.values[2], c.values[3], c.values[4]}};
}

inline DamageRow DamageRowOf(const day::Entry& entry, std::uint32_t file) {
  return DamageRow{entry.offset,
                   entry.length,
                   entry.time_before_ms,
                   entry.time_after_ms,
                   file,
                   entry.type == day::EntryType::kIncomplete,
                   {0, 0, 0}};
}

// The sink: each selected entry becomes one row of its array, `file` the
// index of the file in the list read.
struct RowSink {
  std::uint32_t file = 0;
  Rows<MarkRow> marks;
  Rows<ClosingRow> closings;
  Rows<DamageRow> damage;

  void Clear() {
    marks.Clear();
    closings.Clear();
    damage.Clear();
  }

  void operator()(const day::Entry& entry) {
    switch (entry.type) {
      case day::EntryType::kMark:
        marks.Add() = MarkRowOf(entry, file);
        break;
      case day::EntryType::kClosing:
        closings.Add() = ClosingRowOf(entry, file);
        break;
      default:
        damage.Add() = DamageRowOf(entry, file);
    }
  }
};

}  // namespace dayfile_python

#endif  // PYTHON_ROWS_H_
