// SPDX-License-Identifier: MIT
// The compiled core of the dayfile package: day files read through the
// shared reading layer straight into the memory of numpy arrays, one pass,
// no Python object per record. The bindings alone: each call turns its
// arguments into the reading layer's, reads without the GIL, and hands
// back what the files gave or raises what failed (errors.h).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "python/errors.h"
#include "python/frame_arrays.h"
#include "python/frame_columns.h"
#include "python/interrupt.h"
#include "python/owned_memory.h"
#include "python/read_files.h"
#include "python/rows.h"
#include "python/sources_binding.h"
#include "python/stats_binding.h"
#include "python/tables.h"
#include "python/without_gil.h"
#include "reader/clock.h"
#include "reader/input.h"
#include "reader/reader.h"
#include "reader/selection.h"
#include "reader/shown_name.h"
#include "reader/tally.h"
#include "reader/time_range.h"
#include "reader/time_text.h"
#include "reader/time_words.h"

namespace py = pybind11;

namespace {

using dayfile_python::BytesOf;
using dayfile_python::Interruption;
using dayfile_python::RaiseOSError;
using dayfile_python::Table;
using dayfile_python::WithoutGil;

day::Selection Window(std::optional<std::int64_t> since,
                      std::optional<std::int64_t> until) {
  day::Selection selection;
  if (since) selection.SetSince(*since);
  if (until) selection.SetUntil(*until);
  // The damage rows carry the times of the records either side.
  selection.SetDamageTimes(true);
  return selection;
}

// Reads `paths` (files; folders are expanded by the caller) into the three
// arrays, as bytes, with up to `threads` threads; Ctrl+C ends a read.
py::tuple Read(const std::vector<std::string>& paths,
               std::optional<std::int64_t> since,
               std::optional<std::int64_t> until, unsigned threads) {
  const day::Selection selection = Window(since, until);
  const Interruption interrupted;
  dayfile_python::RowSink rows;
  std::optional<dayfile_python::Failure> failure;
  WithoutGil([&] {
    failure = dayfile_python::ReadFiles(
        paths, selection, threads, [&] { return interrupted(); }, rows);
  });
  if (failure) dayfile_python::RaiseFailure(*failure, paths);
  return py::make_tuple(BytesOf(rows.marks), BytesOf(rows.closings),
                        BytesOf(rows.damage));
}

// One file through `sink`, without the GIL, as Ctrl+C allows.
template <typename Sink>
void ReadOne(const std::string& path, const day::Selection& selection,
             Sink& sink) {
  const Interruption interrupted;
  bool stopped = false;
  day::Status status;
  WithoutGil([&] {
    day::ReadOptions options;
    options.stop = [&] { return stopped = interrupted(); };
    day::Reader reader;
    status = reader.Open(path);
    if (status.ok()) status = reader.Read(selection, sink, options);
  });
  if (stopped) {
    dayfile_python::RaiseFailure(
        {dayfile_python::Failure::Why::kInterrupted, {}, 0}, {path});
  }
  if (!status.ok()) RaiseOSError(status, path);
}

// The day files of folder `dir`, as paths in bytes (os.fsdecode gives the
// str form).
std::vector<py::bytes> DayFiles(const std::string& dir) {
  std::vector<std::string> paths;
  const day::Status status = day::ListDayFiles(dir, paths);
  if (!status.ok()) RaiseOSError(status, dir);
  return std::vector<py::bytes>(paths.begin(), paths.end());
}

// The clock `name` names (reader/clock.h), or ValueError.
day::Clock ClockNamed(const std::string& name) {
  day::Clock clock;
  std::string why;
  if (!day::Clock::Parse(name, clock, why)) {
    throw py::value_error("clock: " + why);
  }
  return clock;
}

// A time as people type it (reader/time_words.h). With no `clock`,
// `now_ms` is now on the stored clock, this machine's local clock when
// None; with one ("local", "utc", "Asia/Tokyo"), the times are read on
// that clock and `now_ms` is the instant now, in Unix milliseconds.
std::int64_t ParseTime(const std::string& text,
                       std::optional<std::int64_t> now_ms,
                       std::optional<std::string> clock_name) {
  std::int64_t time_ms = 0;
  std::string why;
  const bool read =
      clock_name
          ? day::ParseTimeWords(text, ClockNamed(*clock_name),
                                now_ms ? *now_ms : day::UnixClockMs(), time_ms,
                                why)
          : day::ParseTimeWords(text, now_ms ? *now_ms : day::LocalClockMs(),
                                time_ms, why);
  if (!read) {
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
  day::TimeRange range;
  ReadOne(path, Window(since, until), range);
  if (!range.has_time) {
    return py::make_tuple(py::none(), py::none(), true, range.untimed);
  }
  return py::make_tuple(range.lowest, range.highest, range.ascending,
                        range.untimed);
}

// The summary of one file as daycat --summary shows it, added to `total`
// (the totals daycat --summary ends with) where given, as `host`'s.
std::string Summary(const std::string& path, day::SummaryTotals* total,
                    const std::string& host) {
  day::Tally tally;
  ReadOne(path, day::Selection(), tally);
  if (total != nullptr) total->Add(host, tally);
  return day::SummaryText(day::ShownName(path), tally);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled core of the dayfile package.";
  py::enum_<Table>(m, "Table")
      .value("mark", Table::kMark)
      .value("closing", Table::kClosing)
      .value("damage", Table::kDamage);
  m.def("read", &Read, py::arg("paths"), py::arg("since") = py::none(),
        py::arg("until") = py::none(), py::arg("threads") = 1);
  m.def("frame_columns", &dayfile_python::FrameArrays, py::arg("rows"),
        py::arg("table"), py::arg("file_codes"), py::arg("code_dtype"),
        py::arg("threads") = 1);
  m.attr("KIND_CATEGORIES") = py::str(dayfile_python::kKindCategories);
  m.def("day_files", &DayFiles, py::arg("dir"));
  m.def("is_directory",
        [](const std::string& path) { return day::IsDirectory(path); });
  m.def("parse_time", &ParseTime, py::arg("text"),
        py::arg("now_ms") = py::none(), py::arg("clock") = py::none());
  m.def(
      "clock_name",
      [](const std::string& name) { return ClockNamed(name).name(); },
      py::arg("name"));
  m.def("format_time", &FormatTime, py::arg("time_ms"));
  py::class_<day::SummaryTotals>(m, "SummaryTotal")
      .def(py::init<>())
      .def("text", &day::SummaryTotals::Text);
  m.def("summary", &Summary, py::arg("path"), py::arg("total") = nullptr,
        py::arg("host") = std::string());
  m.def("time_range", &TimeRangeOf, py::arg("path"),
        py::arg("since") = py::none(), py::arg("until") = py::none());
  m.def("row_layout", &dayfile_python::RowLayout, py::arg("table"));
  dayfile_python::BindSources(m);
  dayfile_python::BindStats(m);
}
