// SPDX-License-Identifier: MIT
#include "python/tables.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "python/rows.h"

namespace py = pybind11;

namespace dayfile_python {

namespace {

// `offset` is in bytes from the start of the row.
struct Field {
  const char* name;
  const char* type;  // a numpy type string
  std::size_t offset;
};

// Entry k of the three lists describes the same field. `Row` gives only the item size; names,
// types and offsets come from the caller, so a change to a row struct must be matched in its list
// below.
template <typename Row>
py::dict DtypeOf(std::initializer_list<Field> fields) {
  py::list names, types, offsets;
  for (const Field& field : fields) {
    names.append(field.name);
    types.append(field.type);
    offsets.append(field.offset);
  }
  py::dict layout;
  layout["names"] = names;
  layout["formats"] = types;
  layout["offsets"] = offsets;
  // Stated because numpy would otherwise end the item at its last field: the listed fields of
  // MarkRow stop at byte 52, but rows lie 56 apart, with the unlisted `padding` between.
  layout["itemsize"] = sizeof(Row);
  return layout;
}

constexpr std::size_t kValueSize = sizeof(std::int32_t);

}  // namespace

// Fields are listed in display order, not memory order, which explicit offsets allow: `file` comes
// first but sits at byte 24 of a MarkRow.
py::dict RowLayout(Table table) {
  switch (table) {
    case Table::kMark: {
      // The array's elements are contiguous, so each value is a field of its own: `values` starts
      // at 36, which puts `value3` at 36 + 2 * 4 = 44.
      const std::size_t v = offsetof(MarkRow, values);
      return DtypeOf<MarkRow>({{"file", "<u4", offsetof(MarkRow, file)},
                               {"offset", "<u8", offsetof(MarkRow, offset)},
                               {"number", "<i4", offsetof(MarkRow, number)},
                               {"time_ms", "<i8", offsetof(MarkRow, time_ms)},
                               {"time", "<M8[ms]", offsetof(MarkRow, time)},
                               {"kind", "<U1", offsetof(MarkRow, kind)},
                               {"value1", "<i4", v},
                               {"value2", "<i4", v + kValueSize},
                               {"value3", "<i4", v + 2 * kValueSize},
                               {"value4", "<i4", v + 3 * kValueSize}});
    }
    case Table::kClosing: {
      const std::size_t v = offsetof(ClosingRow, values);
      return DtypeOf<ClosingRow>(
          {{"file", "<u4", offsetof(ClosingRow, file)},
           {"offset", "<u8", offsetof(ClosingRow, offset)},
           {"time_ms", "<i8", offsetof(ClosingRow, time_ms)},
           {"time", "<M8[ms]", offsetof(ClosingRow, time)},
           {"value1", "<i4", v},
           {"value2", "<i4", v + kValueSize},
           {"value3", "<i4", v + 2 * kValueSize},
           {"value4", "<i4", v + 3 * kValueSize},
           {"value5", "<i4", v + 4 * kValueSize}});
    }
    // Leaves the switch for the return below it, so every path through the function returns a
    // layout.
    case Table::kDamage:
      break;
  }
  // `incomplete` is one byte holding 0 or 1, written from a comparison, which is what numpy's "?"
  // reads.
  return DtypeOf<DamageRow>(
      {{"file", "<u4", offsetof(DamageRow, file)},
       {"offset", "<u8", offsetof(DamageRow, offset)},
       {"length", "<u8", offsetof(DamageRow, length)},
       {"incomplete", "?", offsetof(DamageRow, incomplete)},
       {"time_before_ms", "<i8", offsetof(DamageRow, time_before_ms)},
       {"time_after_ms", "<i8", offsetof(DamageRow, time_after_ms)}});
}

}  // namespace dayfile_python
