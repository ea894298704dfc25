// SPDX-License-Identifier: MIT
#include "python/frame_arrays.h"

#include <atomic>
#include <cstddef>
#include <vector>

#include "python/column_block.h"
#include "python/frame_columns.h"
#include "python/rows.h"
#include "python/without_gil.h"

namespace py = pybind11;

namespace dayfile_python {

namespace {

// Checks the rows against their table's struct, plans one column per field in a single block, and
// fills the columns with the GIL released. The planned types, the indexes into `at` and the
// pointer casts must stay in step, since `at` holds untyped pointers. A bad file index is only
// noted during the fill and raised as an exception afterwards, when the GIL is held again.
template <typename Row>
const Row* RowsOf(const py::array& rows) {
  // The fill walks a plain Row pointer, so a slice like rows[::2], whose stride is twice the
  // itemsize, is refused. With fewer than two rows the stride is never used.
  if (rows.itemsize() != static_cast<py::ssize_t>(sizeof(Row)) ||
      rows.ndim() != 1 ||
      (rows.size() > 1 && rows.strides(0) != rows.itemsize())) {
    throw py::value_error("rows of another layout");
  }
  return static_cast<const Row*>(rows.data());
}

}  // namespace

py::list FrameArrays(
    const py::array& rows, Table table,
    const py::array_t<std::int64_t, py::array::c_style>& file_codes,
    const py::dtype& code_dtype, unsigned threads) {
  const py::ssize_t count = rows.size();
  const py::dtype u8("<u8"), i4("<i4"), i8("<i8"), ns("<M8[ns]"), i1("i1");
  std::atomic<bool> past_files{false};
  FileCodes codes;
  codes.of_file = file_codes.data();
  codes.files = static_cast<std::size_t>(file_codes.size());
  codes.past_files = &past_files;
  codes.code_size = static_cast<std::size_t>(code_dtype.itemsize());
  ColumnBlock block(count);
  std::vector<void*> at;
  py::list columns;
  switch (table) {
    case Table::kMark: {
      const MarkRow* data = RowsOf<MarkRow>(rows);
      for (const py::dtype& type :
           {code_dtype, u8, i4, i8, ns, i1, i4, i4, i4, i4}) {
        block.Plan(type);
      }
      columns = block.Make(at);
      MarkColumns out;
      out.file = codes;
      // Set after the copy of `codes`, whose own `out` is still null.
      out.file.out = at[0];
      out.offset = static_cast<std::uint64_t*>(at[1]);
      out.number = static_cast<std::int32_t*>(at[2]);
      out.time_ms = static_cast<std::int64_t*>(at[3]);
      out.time_ns = static_cast<std::int64_t*>(at[4]);
      out.kind = static_cast<std::int8_t*>(at[5]);
      for (std::size_t v = 0; v < 4; ++v) {
        // The six columns before the values put them at at[6] to at[9].
        out.values[v] = static_cast<std::int32_t*>(at[6 + v]);
      }
      // The lambda uses only raw pointers and numbers, as no Python object may be touched without
      // the GIL.
      WithoutGil([&] {
        FillColumns(data, static_cast<std::size_t>(count), out, threads);
      });
      break;
    }
    case Table::kClosing: {
      const ClosingRow* data = RowsOf<ClosingRow>(rows);
      for (const py::dtype& type :
           {code_dtype, u8, i8, ns, i4, i4, i4, i4, i4}) {
        block.Plan(type);
      }
      columns = block.Make(at);
      ClosingColumns out;
      out.file = codes;
      out.file.out = at[0];
      out.offset = static_cast<std::uint64_t*>(at[1]);
      out.time_ms = static_cast<std::int64_t*>(at[2]);
      out.time_ns = static_cast<std::int64_t*>(at[3]);
      for (std::size_t v = 0; v < 5; ++v) {
        // Closings have no number or kind, so their values start at at[4].
        out.values[v] = static_cast<std::int32_t*>(at[4 + v]);
      }
      WithoutGil([&] {
        FillColumns(data, static_cast<std::size_t>(count), out, threads);
      });
      break;
    }
    case Table::kDamage:
      throw py::value_error("no frame columns for the damage table");
  }
  // The filling threads are joined by now, so a flag set by one of them is seen here.
  if (past_files.load()) {
    throw py::value_error("rows whose file is past the files given");
  }
  return columns;
}

}  // namespace dayfile_python
