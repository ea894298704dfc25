// SPDX-License-Identifier: MIT
// The compiled core of the dayfile package: day files read through the
// shared reading layer straight into the memory of numpy arrays, one pass,
// no Python object per record.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "civil_time.h"
#include "input.h"
#include "pipeline.h"
#include "reader.h"
#include "row_memory.h"
#include "record_reader.h"
#include "selection.h"

namespace py = pybind11;

namespace {

// Rows laid out as the package's numpy dtypes describe them (dayfile/_types.py).
struct MarkRow {
  std::uint64_t offset;
  std::int64_t time_ms;
  std::int64_t time;  // datetime64[ms]: the same value; the no-time marker is NaT
  std::uint32_t file;
  std::int32_t number;
  std::uint32_t kind;  // U1: one UCS-4 code point
  std::int32_t values[4];
  std::uint32_t padding;
};
static_assert(sizeof(MarkRow) == 56, "as the dtype says");

struct ClosingRow {
  std::uint64_t offset;
  std::int64_t time_ms;
  std::int64_t time;
  std::uint32_t file;
  std::int32_t values[5];
};
static_assert(sizeof(ClosingRow) == 48, "as the dtype says");

struct DamageRow {
  std::uint64_t offset;
  std::uint64_t length;
  std::uint32_t file;
  std::uint8_t incomplete;
  std::uint8_t padding[3];
};
static_assert(sizeof(DamageRow) == 24, "as the dtype says");

// The rows of one array, in memory that grows with them (row_memory.h).
template <typename Row>
class Rows {
 public:
  void Reserve(std::size_t count) {
    if (!memory_.Reserve(count * sizeof(Row))) throw std::bad_alloc();
  }
  Row& Add() {
    if ((size_ + 1) * sizeof(Row) > memory_.capacity()) {
      Reserve(std::max<std::size_t>(1024, 2 * memory_.capacity() / sizeof(Row)));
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
  explicit Columns(const dayfile::Selection& s) : selection(s) {}
  const dayfile::Selection& selection;
  std::uint32_t file = 0;
  Rows<MarkRow> marks;
  Rows<ClosingRow> closings;
  Rows<DamageRow> damage;

  void operator()(const dayfile::Entry& entry) {
    if (!selection.Accepts(entry)) return;
    switch (entry.kind) {
      case dayfile::Entry::Kind::kMark: {
        const dayfile::MarkRecord m = dayfile::DecodeMarkRecord(entry.bytes);
        MarkRow& row = marks.Add();
        row = MarkRow{entry.offset, m.time_ms, m.time_ms, file, m.number,
                      static_cast<unsigned char>(m.kind),
                      {m.values[0], m.values[1], m.values[2], m.values[3]}, 0};
        break;
      }
      case dayfile::Entry::Kind::kClosing: {
        const dayfile::ClosingRecord c = dayfile::DecodeClosingRecord(entry.bytes);
        ClosingRow& row = closings.Add();
        row = ClosingRow{entry.offset, c.time_ms, c.time_ms, file,
                         {c.values[0], c.values[1], c.values[2], c.values[3],
                          c.values[4]}};
        break;
      }
      default: {
        DamageRow& row = damage.Add();
        row = DamageRow{entry.offset, entry.length, file,
                        entry.kind == dayfile::Entry::Kind::kIncomplete, {0, 0, 0}};
      }
    }
  }
};

[[noreturn]] void RaiseOSError(int code, const std::string& path) {
  // OSError picks its subclass by the number (FileNotFoundError, ...).
  py::object error = py::module_::import("builtins").attr("OSError")(
      code, std::strerror(code), path);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

// Reads `paths` (files; folders are expanded by the caller) into the three
// arrays, as bytes.
py::tuple Read(const std::vector<std::string>& paths,
               std::optional<std::int64_t> since,
               std::optional<std::int64_t> until) {
  dayfile::Selection selection;
  if (since) selection.SetSince(*since);
  if (until) selection.SetUntil(*until);
  Columns columns(selection);
  {
    py::gil_scoped_release unlocked;
    std::vector<dayfile::Input> inputs(paths.size());
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      std::string error;
      int code = 0;
      if (!inputs[i].Open(paths[i], error, &code)) {
        py::gil_scoped_acquire locked;
        RaiseOSError(code, paths[i]);
      }
      total += inputs[i].Size();
    }
    columns.marks.Reserve(static_cast<std::size_t>(total / dayfile::kMarkRecordSize));
    columns.closings.Reserve(
        static_cast<std::size_t>(total / dayfile::kClosingRecordSize));
    dayfile::ReadBuffer buffer;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      columns.file = static_cast<std::uint32_t>(i);
      dayfile::RecordScanner scanner;
      buffer.pending = 0;
      std::string error;
      if (!dayfile::ReadInput(inputs[i], scanner, buffer, columns,
                              dayfile::ReadOptions(), error)) {
        py::gil_scoped_acquire locked;
        RaiseOSError(EIO, paths[i]);
      }
    }
  }
  return py::make_tuple(columns.marks.Release(), columns.closings.Release(),
                        columns.damage.Release());
}

std::vector<std::string> DayFiles(const std::string& dir) {
  std::vector<std::string> paths;
  std::string error;
  if (!dayfile::ListDayFiles(dir, paths, error)) RaiseOSError(errno ? errno : EIO, dir);
  return paths;
}

std::int64_t ParseTime(const std::string& text) {
  std::int64_t time_ms = 0;
  if (!dayfile::ParseTime(text, time_ms)) {
    throw py::value_error("cannot read '" + text + "' as a time; expected " +
                          dayfile::kTimeSyntax);
  }
  return time_ms;
}

std::string FormatTime(std::int64_t time_ms) {
  char text[dayfile::kMaxTimeText];
  return std::string(text, dayfile::FormatTime(time_ms, text));
}

// What `daycat --summary PATHS` prints, to standard output; its exit status.
int PrintSummary(const std::vector<std::string>& paths) {
  daycat::Pipeline pipeline;
  pipeline.inputs = paths;
  pipeline.mode = daycat::Mode::kSummary;
  daycat::Output out(STDOUT_FILENO, "standard output");
  daycat::Output err(STDERR_FILENO, "standard error");
  return daycat::Run(pipeline, out, err);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled core of the dayfile package.";
  m.def("read", &Read, py::arg("paths"), py::arg("since") = py::none(),
        py::arg("until") = py::none());
  m.def("day_files", &DayFiles, py::arg("dir"));
  m.def("is_directory", [](const std::string& path) { return dayfile::IsDirectory(path); });
  m.def("parse_time", &ParseTime, py::arg("text"));
  m.def("format_time", &FormatTime, py::arg("time_ms"));
  m.def("print_summary", &PrintSummary, py::arg("paths"));
}
