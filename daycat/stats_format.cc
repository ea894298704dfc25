// SPDX-License-Identifier: MIT
// The rows are few (one per bucket, host and kind), so each is made as
// text field by field: no per-record path runs here.
#include <algorithm>
#include <string>
#include <vector>

#include "daycat/stats.h"
#include "daycat/system.h"
#include "daycat/text_fields.h"
#include "reader/aggregate.h"
#include "reader/shown_name.h"
#include "reader/time_text.h"

namespace daycat {

namespace {

using day::StatsRecord;
using day::StatsRow;

// Every column, in order; a row leaves empty what it does not have.
std::vector<std::string> ColumnNames() {
  std::vector<std::string> names = {"host",   "bucket_ms", "bucket",
                                    "record", "kind",      "count"};
  for (const char* what : {"sum", "min", "max"}) {
    for (std::size_t i = 1; i <= day::kStatsValues; ++i) {
      names.push_back(std::string(what) + "_value" + std::to_string(i));
    }
  }
  for (const char* name :
       {"first_time_ms", "last_time_ms", "damage_runs", "damage_bytes"}) {
    names.push_back(name);
  }
  return names;
}

const char* RecordText(StatsRecord record) {
  switch (record) {
    case StatsRecord::kMark:
      return "mark";
    case StatsRecord::kClosing:
      return "closing";
    case StatsRecord::kDamage:
      return "damage";
  }
  return "";
}

std::string TimeText(std::int64_t time_ms) {
  char text[day::kMaxTimeText];
  return std::string(text, day::FormatTime(time_ms, text));
}

std::string Millis(std::int64_t time_ms) {
  return time_ms == day::kNoTime ? std::string() : std::to_string(time_ms);
}

// A row's fields as text, in the columns' order; `quoted` marks those JSON
// writes as strings. The host is as the file system has it.
struct Fields {
  std::vector<std::string> text;
  std::vector<bool> quoted;
};

Fields FieldsOf(const StatsRow& row) {
  Fields f;
  auto add = [&f](std::string text, bool quoted = false) {
    f.text.push_back(std::move(text));
    f.quoted.push_back(quoted);
  };
  add(row.host, true);
  add(Millis(row.bucket_ms));
  add(TimeText(row.bucket_ms), true);
  add(RecordText(row.record), true);
  add(row.kind == 0 ? std::string() : std::string(1, row.kind), true);
  const bool damage = row.record == StatsRecord::kDamage;
  add(damage ? std::string() : std::to_string(row.count));
  for (int what = 0; what < 3; ++what) {
    for (std::size_t i = 0; i < day::kStatsValues; ++i) {
      if (i >= row.values()) {
        add(std::string());
      } else if (what == 0) {
        add(day::Int128Text(row.sum[i]));
      } else {
        add(std::to_string(what == 1 ? row.min[i] : row.max[i]));
      }
    }
  }
  add(Millis(row.first_time_ms));
  add(Millis(row.last_time_ms));
  add(damage ? std::to_string(row.damage_runs) : std::string());
  add(damage ? std::to_string(row.damage_bytes) : std::string());
  return f;
}

void Append(Output& out, const std::string& text) {
  out.buffer().append(text.data(), text.data() + text.size());
  out.MaybeFlush();
}

void WriteDelimited(const std::vector<StatsRow>& rows, bool csv, bool header,
                    Output& out) {
  const char separator = csv ? ',' : '\t';
  const char* end = csv ? "\r\n" : "\n";
  if (header) {
    std::string line;
    for (const std::string& name : ColumnNames()) {
      if (!line.empty()) line += separator;
      line += name;
    }
    Append(out, line + end);
  }
  for (const StatsRow& row : rows) {
    const Fields f = FieldsOf(row);
    fmt::memory_buffer line;
    for (std::size_t i = 0; i < f.text.size(); ++i) {
      if (i > 0) line.push_back(separator);
      if (i == 0 && csv) {
        AppendCsvField(line, f.text[i]);
      } else {
        // TSV shows a host as the table does: no tab or line break of it
        // reaches a line. Every other field is digits or a fixed word.
        const std::string text = i == 0 ? day::ShownName(f.text[i]) : f.text[i];
        line.append(text.data(), text.data() + text.size());
      }
    }
    Append(out, std::string(line.data(), line.size()) + end);
  }
}

void WriteJson(const std::vector<StatsRow>& rows, Output& out) {
  const std::vector<std::string> names = ColumnNames();
  for (const StatsRow& row : rows) {
    const Fields f = FieldsOf(row);
    fmt::memory_buffer line;
    line.push_back('{');
    bool first = true;
    for (std::size_t i = 0; i < f.text.size(); ++i) {
      // The keys the row has; a host always, empty where hosts are merged.
      if (f.text[i].empty() && i != 0) continue;
      if (!first) line.push_back(',');
      first = false;
      AppendJsonString(line, names[i]);
      line.push_back(':');
      if (f.quoted[i]) {
        AppendJsonString(line, f.text[i]);
      } else {
        line.append(f.text[i].data(), f.text[i].data() + f.text[i].size());
      }
    }
    line.append(std::string("}\n"));
    Append(out, std::string(line.data(), line.size()));
  }
}

// For a person: the columns that any row fills, each as wide as it needs,
// times as text in place of milliseconds, numbers right-aligned.
void WriteTable(const std::vector<StatsRow>& rows, bool header, Output& out) {
  const std::vector<std::string> names = ColumnNames();
  std::vector<std::vector<std::string>> cells;
  for (const StatsRow& row : rows) {
    Fields f = FieldsOf(row);
    f.text[0] = day::ShownName(f.text[0]);
    const std::size_t times = names.size() - 4;  // first, then last
    f.text[times] = TimeText(row.first_time_ms);
    f.text[times + 1] = TimeText(row.last_time_ms);
    cells.push_back(std::move(f.text));
  }
  std::vector<std::string> heads = names;
  for (std::string& head : heads) {
    if (head == "first_time_ms") head = "first_time";
    if (head == "last_time_ms") head = "last_time";
  }
  std::vector<bool> shown(names.size(), false);
  std::vector<std::size_t> width(names.size(), 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "bucket_ms") continue;  // the bucket as text says it
    for (const auto& line : cells) {
      if (!line[i].empty()) shown[i] = true;
      width[i] = std::max(width[i], line[i].size());
    }
    if (header) width[i] = std::max(width[i], heads[i].size());
  }
  auto numeric = [&names](std::size_t i) {
    return i >= 5 && names[i] != "first_time_ms" && names[i] != "last_time_ms";
  };
  auto write = [&](const std::vector<std::string>& line) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (!shown[i]) continue;
      if (!text.empty()) text += "  ";
      const std::string pad(width[i] - line[i].size(), ' ');
      text += numeric(i) ? pad + line[i] : line[i] + pad;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    Append(out, text + "\n");
  };
  if (header && !rows.empty()) write(heads);
  for (const auto& line : cells) write(line);
}

}  // namespace

int RunStats(const Pipeline& pipeline, const StatsRequest& request, Output& out,
             Output& err) {
  day::StatsOptions options;
  options.every_ms = request.every_ms;
  options.by_kind = request.by_kind;
  options.by_host = request.by_host;
  options.selection = pipeline.selection;
  options.parts.threads = pipeline.threads;
  // Little text comes of many bytes: large parts spare each its setting up.
  options.parts.part_bytes = pipeline.part_bytes * 16;
  options.parts.stop = StopRequested;
  bool trouble = false;
  const std::vector<day::Source> sources = day::ExpandSources(pipeline.inputs);
  const std::vector<StatsRow> rows = day::ComputeStats(
      sources, options, [&](const day::Source& source, const day::Status& s) {
        const std::string line = "daycat: " + day::ShownName(source.path) +
                                 ": " + s.message() + "\n";
        err.buffer().append(line.data(), line.data() + line.size());
        err.Flush();
        trouble = true;
      });
  if (StopRequested()) return kClean;
  switch (pipeline.mode) {
    case Mode::kCsv:
    case Mode::kTsv:
      WriteDelimited(rows, pipeline.mode == Mode::kCsv, pipeline.format.header,
                     out);
      break;
    case Mode::kJson:
      WriteJson(rows, out);
      break;
    default:
      WriteTable(rows, pipeline.format.header, out);
      break;
  }
  out.Flush();
  if (out.failed()) {
    if (out.status().code() == EPIPE) return kClean;
    const std::string line =
        "daycat: standard output: " + out.status().message() + "\n";
    err.buffer().append(line.data(), line.data() + line.size());
    err.Flush();
    return kTrouble;
  }
  return trouble || err.failed() ? kTrouble : kClean;
}

}  // namespace daycat
