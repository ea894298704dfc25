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

#include "python/frame_columns.h"
#include "python/read_files.h"
#include "python/row_memory.h"
#include "python/rows.h"
#include "reader/input.h"
#include "reader/reader.h"
#include "reader/scanner.h"
#include "reader/selection.h"
#include "reader/shown_name.h"
#include "reader/tally.h"
#include "reader/time_range.h"
#include "reader/time_text.h"
#include "reader/time_words.h"

namespace py = pybind11;

namespace {

using dayfile_python::ClosingRow;
using dayfile_python::DamageRow;
using dayfile_python::Failure;
using dayfile_python::MarkRow;
using dayfile_python::Rows;
using dayfile_python::RowSink;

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

// Hands rows to numpy as bytes, which the package views as its dtype.
template <typename Row>
py::array Release(Rows<Row>& rows) {
  std::size_t bytes = 0, length = 0;
  void* data = rows.Release(bytes, length);
  // The length to unmap travels with the pointer.
  struct Owned {
    void* data;
    std::size_t length;
  };
  auto* owned = new Owned{data, length};
  py::capsule owner(owned, [](void* p) {
    auto* o = static_cast<Owned*>(p);
    dayfile_python::RowMemory::Free(o->data, o->length);
    delete o;
  });
  return py::array(py::dtype("u1"),
                   std::vector<py::ssize_t>{static_cast<py::ssize_t>(bytes)},
                   std::vector<py::ssize_t>{1}, data, owner);
}

[[noreturn]] void Raise(const Failure& failure,
                        const std::vector<std::string>& paths) {
  switch (failure.why) {
    case Failure::Why::kInterrupted:
      throw py::error_already_set();  // the handler's exception is set
    case Failure::Why::kMemory: {
      py::str text = failure.file < paths.size()
                         ? py::str("not enough memory for the rows of {}")
                               .format(PathObject(paths[failure.file]))
                         : py::str("not enough memory for the rows");
      PyErr_SetObject(PyExc_MemoryError, text.ptr());
      throw py::error_already_set();
    }
    case Failure::Why::kStatus:
      break;
  }
  RaiseOSError(failure.status, paths[failure.file]);
}

// Reads `paths` (files; folders are expanded by the caller) into the three
// arrays, as bytes, with up to `threads` threads; Python's signal handlers
// run now and then, so that Ctrl+C ends a read.
py::tuple Read(const std::vector<std::string>& paths,
               std::optional<std::int64_t> since,
               std::optional<std::int64_t> until, unsigned threads) {
  day::Selection selection;
  if (since) selection.SetSince(*since);
  if (until) selection.SetUntil(*until);
  RowSink rows;
  std::optional<Failure> failure;
  {
    py::gil_scoped_release unlocked;
    const auto interrupted = [] {
      py::gil_scoped_acquire locked;
      return PyErr_CheckSignals() != 0;
    };
    failure =
        dayfile_python::ReadFiles(paths, selection, threads, interrupted, rows);
  }
  if (failure) Raise(*failure, paths);
  return py::make_tuple(Release(rows.marks), Release(rows.closings),
                        Release(rows.damage));
}

// The rows of `rows` (an array of the table's dtype) as the contiguous
// columns of a frame, in the dtype's order: `file` and `kind` as
// categorical codes (`file_codes[i]` the code of file i, `code_dtype` their
// type), `time` as datetime64[ns].
template <typename Row>
const Row* RowsOf(const py::array& rows) {
  if (rows.itemsize() != static_cast<py::ssize_t>(sizeof(Row)) ||
      rows.ndim() != 1 ||
      (rows.size() > 1 && rows.strides(0) != rows.itemsize())) {
    throw py::value_error("rows of another layout");
  }
  return static_cast<const Row*>(rows.data());
}

// The columns of one frame, carved out of one block of memory in large
// pages, instead of a fault for each small page of each column. The block
// is returned once every column made from it is gone.
class ColumnBlock {
 public:
  explicit ColumnBlock(py::ssize_t rows) : rows_(rows) {}

  // Room for a column of `type`; its place in the block.
  void Plan(const py::dtype& type) {
    const std::size_t bytes = static_cast<std::size_t>(rows_) *
                              static_cast<std::size_t>(type.itemsize());
    offsets_.push_back(size_);
    types_.push_back(type);
    size_ += (bytes + kAlignment - 1) / kAlignment * kAlignment;
  }

  // The columns planned, in order, as arrays that share the block.
  py::list Make(std::vector<void*>& data) {
    // Not made resident here: the threads that fill the columns fault in
    // their own parts, at once.
    dayfile_python::RowMemory memory;
    if (!memory.Reserve(size_)) throw std::bad_alloc();
    std::size_t length = 0;
    void* block = memory.Release(size_, length);
    if (block == nullptr) throw std::bad_alloc();
    struct Owned {
      void* data;
      std::size_t length;
    };
    py::capsule owner(new Owned{block, length}, [](void* p) {
      auto* o = static_cast<Owned*>(p);
      dayfile_python::RowMemory::Free(o->data, o->length);
      delete o;
    });
    py::list columns;
    for (std::size_t i = 0; i < types_.size(); ++i) {
      void* at = static_cast<char*>(block) + offsets_[i];
      data.push_back(at);
      columns.append(py::array(types_[i], std::vector<py::ssize_t>{rows_},
                               std::vector<py::ssize_t>{types_[i].itemsize()},
                               at, owner));
    }
    return columns;
  }

 private:
  static constexpr std::size_t kAlignment = 64;  // a cache line
  py::ssize_t rows_;
  std::size_t size_ = 0;
  std::vector<std::size_t> offsets_;
  std::vector<py::dtype> types_;
};

py::list FrameColumns(
    const py::array& rows, const std::string& table,
    const py::array_t<std::int64_t, py::array::c_style>& file_codes,
    const py::dtype& code_dtype, unsigned threads) {
  const py::ssize_t count = rows.size();
  const py::dtype u8("<u8"), i4("<i4"), i8("<i8"), ns("<M8[ns]"), i1("i1");
  dayfile_python::FileCodes codes;
  codes.of_file = file_codes.data();
  codes.code_size = static_cast<std::size_t>(code_dtype.itemsize());
  ColumnBlock block(count);
  std::vector<void*> at;
  py::list columns;
  if (table == "mark") {
    const MarkRow* data = RowsOf<MarkRow>(rows);
    for (const py::dtype& type :
         {code_dtype, u8, i4, i8, ns, i1, i4, i4, i4, i4}) {
      block.Plan(type);
    }
    columns = block.Make(at);
    dayfile_python::MarkColumns out;
    out.file = codes;
    out.file.out = at[0];
    out.offset = static_cast<std::uint64_t*>(at[1]);
    out.number = static_cast<std::int32_t*>(at[2]);
    out.time_ms = static_cast<std::int64_t*>(at[3]);
    out.time_ns = static_cast<std::int64_t*>(at[4]);
    out.kind = static_cast<std::int8_t*>(at[5]);
    for (std::size_t v = 0; v < 4; ++v) {
      out.values[v] = static_cast<std::int32_t*>(at[6 + v]);
    }
    py::gil_scoped_release unlocked;
    dayfile_python::FillColumns(data, static_cast<std::size_t>(count), out,
                                threads);
  } else if (table == "closing") {
    const ClosingRow* data = RowsOf<ClosingRow>(rows);
    for (const py::dtype& type : {code_dtype, u8, i8, ns, i4, i4, i4, i4, i4}) {
      block.Plan(type);
    }
    columns = block.Make(at);
    dayfile_python::ClosingColumns out;
    out.file = codes;
    out.file.out = at[0];
    out.offset = static_cast<std::uint64_t*>(at[1]);
    out.time_ms = static_cast<std::int64_t*>(at[2]);
    out.time_ns = static_cast<std::int64_t*>(at[3]);
    for (std::size_t v = 0; v < 5; ++v) {
      out.values[v] = static_cast<std::int32_t*>(at[4 + v]);
    }
    py::gil_scoped_release unlocked;
    dayfile_python::FillColumns(data, static_cast<std::size_t>(count), out,
                                threads);
  } else {
    throw py::value_error("no frame for table '" + table + "'");
  }
  return columns;
}

// The day files of folder `dir`, as paths in bytes (os.fsdecode gives the
// str form).
std::vector<py::bytes> DayFiles(const std::string& dir) {
  std::vector<std::string> paths;
  const day::Status status = day::ListDayFiles(dir, paths);
  if (!status.ok()) RaiseOSError(status, dir);
  return std::vector<py::bytes>(paths.begin(), paths.end());
}

// A time as people type it (reader/time_words.h); `now_ms` is now on the
// stored clock, this machine's local clock when None.
std::int64_t ParseTime(const std::string& text,
                       std::optional<std::int64_t> now_ms) {
  std::int64_t time_ms = 0;
  std::string why;
  if (!day::ParseTimeWords(text, now_ms ? *now_ms : day::LocalClockMs(),
                           time_ms, why)) {
    throw py::value_error("cannot read '" + text + "' as a time: " + why);
  }
  return time_ms;
}

std::string FormatTime(std::int64_t time_ms) {
  char text[day::kMaxTimeText];
  return std::string(text, day::FormatTime(time_ms, text));
}

// What the times of the records in one file that the window keeps say:
// (least, greatest, ascending, records without a time); None for the
// range where no record has a time.
py::tuple TimeRangeOf(const std::string& path,
                      std::optional<std::int64_t> since,
                      std::optional<std::int64_t> until) {
  day::Selection selection;
  if (since) selection.SetSince(*since);
  if (until) selection.SetUntil(*until);
  day::TimeRange range;
  day::Status status;
  {
    py::gil_scoped_release unlocked;
    day::Reader reader;
    status = reader.Open(path);
    if (status.ok()) status = reader.Read(selection, range, day::ReadOptions());
  }
  if (!status.ok()) RaiseOSError(status, path);
  if (!range.has_time) {
    return py::make_tuple(py::none(), py::none(), true, range.untimed);
  }
  return py::make_tuple(range.lowest, range.highest, range.ascending,
                        range.untimed);
}

// The tallies of the files summarised so far, for the total daycat
// --summary ends with.
struct SummaryTotal {
  day::Tally tally;
  std::size_t files = 0;
  // The total's text; empty for one file or none, as daycat shows none.
  std::string Text() const {
    if (files < 2) return std::string();
    return day::SummaryText("total of " + std::to_string(files) + " files",
                            tally);
  }
};

// The summary of one file as daycat --summary shows it, added to `total`
// where given.
std::string Summary(const std::string& path, SummaryTotal* total) {
  day::Tally tally;
  day::Status status;
  {
    py::gil_scoped_release unlocked;
    day::Reader reader;
    status = reader.Open(path);
    if (status.ok()) status = reader.Read(tally, day::ReadOptions());
  }
  if (!status.ok()) RaiseOSError(status, path);
  if (total != nullptr) {
    total->tally.Merge(tally);
    ++total->files;
  }
  return day::SummaryText(day::ShownName(path), tally);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled core of the dayfile package.";
  m.def("read", &Read, py::arg("paths"), py::arg("since") = py::none(),
        py::arg("until") = py::none(), py::arg("threads") = 1);
  m.def("frame_columns", &FrameColumns, py::arg("rows"), py::arg("table"),
        py::arg("file_codes"), py::arg("code_dtype"), py::arg("threads") = 1);
  m.attr("KIND_CATEGORIES") = py::str(dayfile_python::kKindCategories);
  m.def("day_files", &DayFiles, py::arg("dir"));
  m.def("is_directory",
        [](const std::string& path) { return day::IsDirectory(path); });
  m.def("parse_time", &ParseTime, py::arg("text"),
        py::arg("now_ms") = py::none());
  m.def("format_time", &FormatTime, py::arg("time_ms"));
  py::class_<SummaryTotal>(m, "SummaryTotal")
      .def(py::init<>())
      .def("text", &SummaryTotal::Text);
  m.def("summary", &Summary, py::arg("path"), py::arg("total") = nullptr);
  m.def("time_range", &TimeRangeOf, py::arg("path"),
        py::arg("since") = py::none(), py::arg("until") = py::none());
  m.def("row_layout", &RowLayout, py::arg("table"));
}
