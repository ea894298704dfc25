// SPDX-License-Identifier: MIT
#include "python/stats_binding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "python/errors.h"
#include "python/interrupt.h"
#include "python/without_gil.h"
#include "reader/aggregate.h"
#include "reader/sources.h"

namespace dayfile_python {

namespace py = pybind11;

namespace {

// The rows' columns: a dict of name to numpy array; a value a row does not
// have is marked in the column `NAME_given` beside it (the sums, least and
// greatest values, counts and times), which the Python side turns into
// pandas' missing values. A sum column beyond 64 bits is a list of ints.
py::dict Columns(const std::vector<day::StatsRow>& rows) {
  const auto n = static_cast<py::ssize_t>(rows.size());
  py::dict columns;
  // Fills both arrays for every row, since a new numpy array holds arbitrary bytes. `value` is
  // called only where `given` holds, and other rows get 0, so a plain 0 means nothing without its
  // `_given` column.
  auto int64_column = [&](const char* name, auto value, auto given) {
    py::array_t<std::int64_t> values(n);
    py::array_t<bool> present(n);
    auto v = values.mutable_unchecked<1>();
    auto p = present.mutable_unchecked<1>();
    for (py::ssize_t i = 0; i < n; ++i) {
      const day::StatsRow& row = rows[static_cast<std::size_t>(i)];
      p(i) = given(row);
      v(i) = p(i) ? value(row) : 0;
    }
    columns[name] = values;
    columns[(std::string(name) + "_given").c_str()] = present;
  };
  py::list hosts;
  py::array_t<std::uint8_t> record(n), kind(n);
  for (py::ssize_t i = 0; i < n; ++i) {
    const day::StatsRow& row = rows[static_cast<std::size_t>(i)];
    hosts.append(py::bytes(row.host));
    record.mutable_at(i) = static_cast<std::uint8_t>(row.record);
    kind.mutable_at(i) = static_cast<std::uint8_t>(row.kind);
  }
  columns["host"] = hosts;
  columns["record"] = record;
  columns["kind"] = kind;
  using Row = day::StatsRow;
  // Besides rows of records with no time, `bucket_ms` is kNoTime on every row when `every_ms` is
  // 0, as the one bucket then has no start. Its `_given` column is false for both.
  const auto timed = [](std::int64_t t) { return t != day::kNoTime; };
  int64_column(
      "bucket_ms", [](const Row& r) { return r.bucket_ms; },
      [&](const Row& r) { return timed(r.bucket_ms); });
  // Damage rows carry runs and bytes instead of a count, so this test and `damage` below are
  // opposites: each row has either `count` or the two damage columns given.
  const auto records = [](const Row& r) {
    return r.record != day::StatsRecord::kDamage;
  };
  int64_column(
      "count", [](const Row& r) { return static_cast<std::int64_t>(r.count); },
      records);
  // Values count from 0 here and from 1 in the column names: i = 4 fills `sum_value5`, given only
  // in rows with more than four values.
  for (std::size_t i = 0; i < day::kStatsValues; ++i) {
    const std::string index = std::to_string(i + 1);
    const auto has = [i](const Row& r) { return i < r.values(); };
    // Decided for the whole column, as an array has one type. With sums 5 and 9223372036854775808,
    // one past the int64 maximum, both rows go into the list as Python ints.
    bool wide = false;
    for (const Row& r : rows) {
      wide = wide || r.sum[i] > std::numeric_limits<std::int64_t>::max() ||
             r.sum[i] < std::numeric_limits<std::int64_t>::min();
    }
    if (wide) {
      py::list sums;
      py::array_t<bool> present(n);
      for (py::ssize_t k = 0; k < n; ++k) {
        const Row& r = rows[static_cast<std::size_t>(k)];
        present.mutable_at(k) = has(r);
        // Goes through decimal text, which Python's int parses at any size, so no digit of the
        // 128-bit sum is lost.
        sums.append(has(r) ? py::int_(py::str(day::Int128Text(r.sum[i])))
                           : py::int_(0));
      }
      columns[("sum_value" + index).c_str()] = sums;
      columns[("sum_value" + index + "_given").c_str()] = present;
    } else {
      // The narrowing cast keeps every sum as it is, because `wide` is false only when all of them
      // fit in 64 bits.
      int64_column(
          ("sum_value" + index).c_str(),
          [i](const Row& r) { return static_cast<std::int64_t>(r.sum[i]); },
          has);
    }
    int64_column(("min_value" + index).c_str(),
                 [i](const Row& r) { return r.min[i]; }, has);
    int64_column(("max_value" + index).c_str(),
                 [i](const Row& r) { return r.max[i]; }, has);
  }
  int64_column(
      "first_time_ms", [](const Row& r) { return r.first_time_ms; },
      [&](const Row& r) { return timed(r.first_time_ms); });
  int64_column(
      "last_time_ms", [](const Row& r) { return r.last_time_ms; },
      [&](const Row& r) { return timed(r.last_time_ms); });
  const auto damage = [](const Row& r) {
    return r.record == day::StatsRecord::kDamage;
  };
  int64_column(
      "damage_runs",
      [](const Row& r) { return static_cast<std::int64_t>(r.damage_runs); },
      damage);
  int64_column(
      "damage_bytes",
      [](const Row& r) { return static_cast<std::int64_t>(r.damage_bytes); },
      damage);
  return columns;
}

// Computes with the GIL released and builds the Python result after it is back. The result is all
// or nothing: a failure in one file raises, and the rows of the others are dropped.
py::dict Stats(const std::vector<std::string>& paths,
               const std::vector<std::string>& hosts, std::int64_t every_ms,
               bool by_kind, bool by_host, std::optional<std::int64_t> since,
               std::optional<std::int64_t> until, unsigned threads) {
  std::vector<day::Source> sources;
  // Hosts pair with paths by index. A path beyond the end of `hosts` gets an empty host, and
  // surplus hosts are ignored.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    sources.emplace_back(paths[i], day::Status(),
                         i < hosts.size() ? hosts[i] : std::string());
  }
  day::StatsOptions options;
  options.every_ms = every_ms;
  options.by_kind = by_kind;
  options.by_host = by_host;
  if (since) options.selection.SetSince(*since);
  if (until) options.selection.SetUntil(*until);
  options.parts.threads = threads;
  options.parts.part_bytes = std::uint64_t{8} << 20;
  const Interruption interrupted;
  const std::thread::id own = std::this_thread::get_id();
  // Written only on the calling thread, as the check below turns other threads away first, so it
  // needs no atomic. Once true it stays true, and `interrupted` is not asked again.
  bool stopped = false;
  // Asked between parts on this thread, the one Ctrl+C is heard on.
  options.parts.stop = [&] {
    if (std::this_thread::get_id() != own) return false;
    return stopped = stopped || interrupted();
  };
  // Keeps the first failure reported and ignores later ones. The callback runs without the GIL, so
  // it only copies C++ values; the Python error is raised further down.
  std::optional<std::pair<std::string, day::Status>> failure;
  std::vector<day::StatsRow> rows;
  WithoutGil([&] {
    rows = day::ComputeStats(
        sources, options,
        [&failure](const day::Source& source, const day::Status& status) {
          if (!failure) failure.emplace(source.path, status);
        });
  });
  // Comes before the failure check, so an interrupt wins over a file's error. Rows of a stopped
  // run may lack parts not yet read and must not be returned.
  if (stopped) {
    RaiseFailure({Failure::Why::kInterrupted, {}, 0}, paths);
  }
  if (failure) RaiseOSError(failure->second, failure->first);
  return Columns(rows);
}

// Gives the width in milliseconds: "10m" is 10 * 60000 = 600000, and a bare number counts as
// milliseconds. Zero, more than 18 digits, an unknown unit or a product beyond 64 bits raises
// ValueError.
std::int64_t ParseWidth(const std::string& text) {
  std::int64_t every_ms = 0;
  if (!day::ParseWidth(text, every_ms)) {
    throw py::value_error("every: '" + text +
                          "' is not a width: expected a whole number and a "
                          "unit, as in 10m, 1h or 1d");
  }
  return every_ms;
}

}  // namespace

void BindStats(py::module_& m) {
  // `since` and `until` may be None, which arrives as an empty optional and leaves that end of the
  // selection unset.
  m.def("stats", &Stats, py::arg("paths"), py::arg("hosts"),
        py::arg("every_ms"), py::arg("by_kind"), py::arg("by_host"),
        py::arg("since") = py::none(), py::arg("until") = py::none(),
        py::arg("threads") = 1);
  m.def("parse_width", &ParseWidth, py::arg("text"));
}

}  // namespace dayfile_python
