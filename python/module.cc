// SPDX-License-Identifier: MIT
// The compiled core of the dayfile package: day files read through the
// shared reading layer straight into the memory of numpy arrays, one pass,
// no Python object per record.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "python/row_memory.h"
#include "reader/input.h"
#include "reader/reader.h"
#include "reader/scanner.h"
#include "reader/selection.h"
#include "reader/shown_name.h"
#include "reader/tally.h"
#include "reader/time_text.h"

namespace py = pybind11;

namespace {

// One row of each array, in the memory numpy views with the package's
// dtypes, which are made from RowLayout below.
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
  std::uint32_t file;
  std::uint8_t incomplete;
  std::uint8_t padding[3];
};
static_assert(sizeof(DamageRow) == 24, "no padding but the one field");

// Each row's fields as numpy sees them, in the order users see them: the
// package's dtypes are made from these (dayfile/_types.py), so the layout
// is written once, here.
struct Field {
  const char* name;
  const char* type;  // a numpy type string
  std::size_t offset;
};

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
  layout["itemsize"] = sizeof(Row);
  return layout;
}

constexpr std::size_t kValueSize = sizeof(std::int32_t);

py::dict RowLayout(const std::string& table) {
  if (table == "mark") {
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
  if (table == "closing") {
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
  if (table == "damage") {
    return DtypeOf<DamageRow>(
        {{"file", "<u4", offsetof(DamageRow, file)},
         {"offset", "<u8", offsetof(DamageRow, offset)},
         {"length", "<u8", offsetof(DamageRow, length)},
         {"incomplete", "?", offsetof(DamageRow, incomplete)}});
  }
  throw py::value_error("no table '" + table + "'");
}

// The rows of one array, in memory that grows with them (row_memory.h).
template <typename Row>
class Rows {
 public:
  void Reserve(std::size_t count) {
    if (!memory_.Reserve(count * sizeof(Row))) throw std::bad_alloc();
  }
  Row& Add() {
    if ((size_ + 1) * sizeof(Row) > memory_.capacity()) {
      Reserve(
          std::max<std::size_t>(1024, 2 * memory_.capacity() / sizeof(Row)));
    }
    memory_.Prepare((size_ + 1) * sizeof(Row));
    return static_cast<Row*>(memory_.data())[size_++];
  }

  // Hands the rows to numpy as bytes, which the package views as its dtype.
  py::array Release() {
    const std::size_t bytes = size_ * sizeof(Row);
    std::size_t length = 0;
    void* rows = memory_.Release(bytes, length);
    if (rows == nullptr) throw std::bad_alloc();
    size_ = 0;
    // The length to unmap travels with the pointer.
    auto* owned = new Owned{rows, length};
    py::capsule owner(owned, [](void* p) {
      auto* o = static_cast<Owned*>(p);
      dayfile_python::RowMemory::Free(o->data, o->length);
      delete o;
    });
    return py::array(py::dtype("u1"),
                     std::vector<py::ssize_t>{static_cast<py::ssize_t>(bytes)},
                     std::vector<py::ssize_t>{1}, rows, owner);
  }

 private:
  struct Owned {
    void* data;
    std::size_t length;
  };
  dayfile_python::RowMemory memory_;
  std::size_t size_ = 0;
};

// The sink: each selected entry becomes one row of its array.
struct Columns {
  std::uint32_t file = 0;
  Rows<MarkRow> marks;
  Rows<ClosingRow> closings;
  Rows<DamageRow> damage;

  void operator()(const day::Entry& entry) {
    switch (entry.type) {
      case day::EntryType::kMark: {
        const day::MarkRecord m = day::DecodeMarkRecord(entry.bytes);
        MarkRow& row = marks.Add();
        row = MarkRow{entry.offset,
                      m.time_ms,
                      m.time_ms,
                      file,
                      m.number,
                      static_cast<unsigned char>(m.kind),
                      {m.values[0], m.values[1], m.values[2], m.values[3]},
                      0};
        break;
      }
      case day::EntryType::kClosing: {
        const day::ClosingRecord c = day::DecodeClosingRecord(entry.bytes);
        ClosingRow& row = closings.Add();
        row = ClosingRow{
            entry.offset,
            c.time_ms,
            c.time_ms,
            file,
            {c.values[0], c.values[1], c.values[2], c.values[3], c.values[4]}};
        break;
      }
      default: {
        DamageRow& row = damage.Add();
        row = DamageRow{entry.offset,
                        entry.length,
                        file,
                        entry.type == day::EntryType::kIncomplete,
                        {0, 0, 0}};
      }
    }
  }
};

// OSError with the errno and message of `status` and the path; OSError
// picks its subclass by the number (FileNotFoundError, ...).
// A path as Python shows it: decoded as os.fsdecode does, so that a name
// that is not UTF-8 comes back as the str os.listdir gives.
py::object PathObject(const std::string& path) {
  return py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefaultAndSize(
      path.data(), static_cast<Py_ssize_t>(path.size())));
}

// OSError with the errno and message of `status` and the path; OSError
// picks its subclass by the number (FileNotFoundError, ...).
[[noreturn]] void RaiseOSError(const day::Status& status,
                               const std::string& path) {
  py::object error =
      py::module_::import("builtins")
          .attr("OSError")(status.code(), status.message(), PathObject(path));
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())),
                  error.ptr());
  throw py::error_already_set();
}

// Why a read ended early: the reading layer's status, memory that could
// not be had, or a signal whose Python handler raised (Ctrl+C).
struct Failure {
  enum class Why { kStatus, kMemory, kSignal } why = Why::kStatus;
  day::Status status;
  std::string path;
};

[[noreturn]] void Raise(const Failure& failure) {
  switch (failure.why) {
    case Failure::Why::kSignal:
      throw py::error_already_set();  // the handler's exception is set
    case Failure::Why::kMemory: {
      PyErr_SetObject(PyExc_MemoryError,
                      py::str("not enough memory for the rows of {}")
                          .format(PathObject(failure.path))
                          .ptr());
      throw py::error_already_set();
    }
    case Failure::Why::kStatus:
      break;
  }
  RaiseOSError(failure.status, failure.path);
}

// Reads `paths` (files; folders are expanded by the caller) into the three
// arrays, as bytes: one file open at a time, the rows' memory growing as
// they are found, Python's signal handlers run between blocks.
py::tuple Read(const std::vector<std::string>& paths,
               std::optional<std::int64_t> since,
               std::optional<std::int64_t> until) {
  day::Selection selection;
  if (since) selection.SetSince(*since);
  if (until) selection.SetUntil(*until);
  Columns columns;
  std::optional<Failure> failure;
  {
    py::gil_scoped_release unlocked;
    day::ReadOptions options;
    bool interrupted = false;
    options.stop = [&interrupted] {
      py::gil_scoped_acquire locked;
      interrupted = PyErr_CheckSignals() != 0;
      return interrupted;
    };
    day::Reader reader;
    for (std::size_t i = 0; i < paths.size() && !failure; ++i) {
      columns.file = static_cast<std::uint32_t>(i);
      day::Status status = reader.Open(paths[i]);
      try {
        if (status.ok()) status = reader.Read(selection, columns, options);
      } catch (const std::bad_alloc&) {
        failure = Failure{Failure::Why::kMemory, {}, paths[i]};
        break;
      }
      if (interrupted) {
        failure = Failure{Failure::Why::kSignal, {}, paths[i]};
      } else if (!status.ok()) {
        failure = Failure{Failure::Why::kStatus, status, paths[i]};
      }
    }
  }
  if (failure) Raise(*failure);
  return py::make_tuple(columns.marks.Release(), columns.closings.Release(),
                        columns.damage.Release());
}

// The day files of folder `dir`, as paths in bytes (os.fsdecode gives the
// str form).
std::vector<py::bytes> DayFiles(const std::string& dir) {
  std::vector<std::string> paths;
  const day::Status status = day::ListDayFiles(dir, paths);
  if (!status.ok()) RaiseOSError(status, dir);
  return std::vector<py::bytes>(paths.begin(), paths.end());
}

std::int64_t ParseTime(const std::string& text) {
  std::int64_t time_ms = 0;
  if (!day::ParseTime(text, time_ms)) {
    throw py::value_error("cannot read '" + text + "' as a time; expected " +
                          day::kTimeSyntax);
  }
  return time_ms;
}

std::string FormatTime(std::int64_t time_ms) {
  char text[day::kMaxTimeText];
  return std::string(text, day::FormatTime(time_ms, text));
}

// The summary of one file as daycat --summary shows it.
std::string Summary(const std::string& path) {
  day::Tally tally;
  day::Status status;
  {
    py::gil_scoped_release unlocked;
    day::Reader reader;
    status = reader.Open(path);
    if (status.ok()) status = reader.Read(tally, day::ReadOptions());
  }
  if (!status.ok()) RaiseOSError(status, path);
  return day::SummaryText(day::ShownName(path), tally);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled core of the dayfile package.";
  m.def("read", &Read, py::arg("paths"), py::arg("since") = py::none(),
        py::arg("until") = py::none());
  m.def("day_files", &DayFiles, py::arg("dir"));
  m.def("is_directory",
        [](const std::string& path) { return day::IsDirectory(path); });
  m.def("parse_time", &ParseTime, py::arg("text"));
  m.def("format_time", &FormatTime, py::arg("time_ms"));
  m.def("summary", &Summary, py::arg("path"));
  m.def("row_layout", &RowLayout, py::arg("table"));
}
