// SPDX-License-Identifier: MIT
// What is read of the day files for the server: the sources, the last
// entries of a range, a range's CSV, the sizes that tell what changed.
#include "daycat/serve/day_data.h"

#include <algorithm>
#include <ctime>

#include "daycat/format.h"
#include "daycat/format_set.h"
#include "daycat/output.h"
#include "daycat/pipeline.h"
#include "reader/input.h"
#include "reader/reader.h"

namespace daycat {

namespace {

// Answers questions about the day files by reading them when asked. Sources picks the usable
// files, and the entry listing, the CSV writer and the snapshot all start from that list. The
// listing formats entries as CSV in memory and splits the text back into fields, so the two split
// functions must agree with the format's quoting. The CSV writer only prepares a pipeline, and the
// reading happens when the returned function is called.
std::int64_t TimeOf(const day::Entry& entry) {
  if (entry.type == day::EntryType::kMark) return day::MarkTimeAt(entry.bytes);
  if (entry.type == day::EntryType::kClosing) {
    return day::ClosingTimeAt(entry.bytes);
  }
  return day::kNoTime;
}

// The fields of one CSV line as daycat writes them: only a file name is
// ever quoted.
std::vector<std::string> SplitCsvLine(const char* p, const char* end) {
  // Starts with one field, so the last field needs no comma after it and an empty line gives a
  // single empty field.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (; p < end; ++p) {
    const char c = *p;
    if (quoted) {
      // Inside quotes a doubled quote stands for one: "a""b" gives a"b. This test must come before
      // the one for the closing quote.
      if (c == '"' && p + 1 < end && p[1] == '"') {
        fields.back() += '"';
        ++p;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Each CRLF-ended line of `text`, a quoted CR LF inside a name kept.
std::vector<std::vector<std::string>> SplitCsv(const fmt::memory_buffer& text) {
  std::vector<std::vector<std::string>> lines;
  const char* start = text.data();
  const char* end = text.data() + text.size();
  bool quoted = false;
  for (const char* p = start; p < end; ++p) {
    // A doubled quote flips this twice and so leaves it as it was; only the outer quotes decide
    // whether a CR LF ends the line.
    if (*p == '"') quoted = !quoted;
    if (!quoted && *p == '\r' && p + 1 < end && p[1] == '\n') {
      lines.push_back(SplitCsvLine(start, p));
      start = p + 2;
      ++p;
    }
  }
  // Text after the last CR LF is not returned.
  return lines;
}

day::Selection Window(std::int64_t since, std::int64_t until) {
  day::Selection selection;
  selection.SetSince(since);
  selection.SetUntil(until);
  return selection;
}

}  // namespace

std::string ClockName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{}, utc{};
#if defined(_WIN32)
  localtime_s(&local, &now);
  gmtime_s(&utc, &now);
#else
  localtime_r(&now, &local);
  gmtime_r(&now, &utc);
#endif
  // Local 01:30 against 20:00 UTC the day before gives -1110 minutes; the day added below makes it
  // 330, shown as +05:30.
  long minutes = (local.tm_hour - utc.tm_hour) * 60 + local.tm_min - utc.tm_min;
  const int days = local.tm_yday - utc.tm_yday;
  // Across a year's end the day of the year wraps.
  if (days == 1 || days < -1) minutes += 24 * 60;
  if (days == -1 || days > 1) minutes -= 24 * 60;
  if (minutes == 0) return "UTC";
  char text[40];
  // The sign is printed apart, so hours and minutes are taken from the absolute value: -210 gives
  // -03:30.
  std::snprintf(text, sizeof text, "local (UTC%c%02ld:%02ld)",
                minutes < 0 ? '-' : '+', std::labs(minutes) / 60,
                std::labs(minutes) % 60);
  return text;
}

// Gives day::kNoTime both for a file that cannot be read and for one without a mark or closing
// record.
std::int64_t LastRecordTime(const std::string& path) {
  day::Reader reader;
  if (!reader.Open(path).ok()) return day::kNoTime;
  day::Selection records;
  records.KeepOnly({day::EntryType::kMark, day::EntryType::kClosing});
  day::LastEntries last(1);
  if (!reader.ReadLast(records, last, day::ReadOptions()).ok()) {
    return day::kNoTime;
  }
  const std::deque<day::HeldEntry> held = last.Take();
  return held.empty() ? day::kNoTime : TimeOf(held.back().view());
}

DayData::DayData(std::vector<std::string> inputs, std::size_t threads)
    : inputs_(std::move(inputs)), threads_(threads), aggregates_(threads) {}

std::vector<day::Source> DayData::Sources(const Hosts& hosts) const {
  std::vector<day::Source> sources = day::ExpandSources(inputs_);
  sources.erase(
      std::remove_if(sources.begin(), sources.end(),
                     [&](const day::Source& s) {
                       // Without a host list every host passes; a list that is present but empty
                       // lets none through.
                       return !s.status.ok() || s.path == "-" ||
                              (hosts && std::find(hosts->begin(), hosts->end(),
                                                  s.host) == hosts->end());
                     }),
      sources.end());
  return sources;
}

Entries DayData::LatestEntries(std::int64_t since, std::int64_t until,
                               std::size_t limit, const Hosts& hosts) const {
  const std::vector<day::Source> sources = Sources(hosts);
  const day::Selection selection = Window(since, until);
  // From the last file back, until enough are found.
  std::vector<std::pair<std::size_t, std::deque<day::HeldEntry>>> found;
  std::size_t have = 0;
  // The index is tested before it is lowered, so the unsigned count stops at 0 without wrapping. A
  // limit of 0 opens no file.
  for (std::size_t i = sources.size(); i-- > 0 && have < limit;) {
    day::Reader reader;
    if (!reader.Open(sources[i].path).ok()) continue;
    // Each earlier file is asked only for what is still lacking: with a limit of 100 and 30 found,
    // the next gives at most 70.
    day::LastEntries last(limit - have);
    if (!reader.ReadLast(selection, last, day::ReadOptions()).ok()) continue;
    std::deque<day::HeldEntry> held = last.Take();
    have += held.size();
    if (!held.empty()) found.emplace_back(i, std::move(held));
  }
  Output out{Output::InMemory()};
  Entries entries;
  {
    // The header alone gives the columns.
    Output head{Output::InMemory()};
    // Making the format with its header on is enough to put the header line into the buffer.
    MakeCsvFormat(head, true, false);
    std::vector<std::vector<std::string>> lines = SplitCsv(head.buffer());
    if (!lines.empty()) entries.columns = std::move(lines[0]);
  }
  std::unique_ptr<Format> csv = MakeCsvFormat(out, false, false);
  // The files were collected last to first; going through them backwards puts the rows in source
  // order again.
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    csv->BeginFile(sources[it->first].path);
    for (const day::HeldEntry& entry : it->second) csv->Show(entry.view());
    csv->EndFile();
  }
  // Must come before the buffer is split, or rows the format still holds would be missing.
  csv->Flush();
  entries.rows = SplitCsv(out.buffer());
  return entries;
}

std::function<void(Output& out)> DayData::CsvWriter(std::int64_t since,
                                                    std::int64_t until,
                                                    const Hosts& hosts) const {
  Pipeline pipeline;
  for (const day::Source& source : Sources(hosts)) {
    pipeline.inputs.push_back(source.path);
  }
  pipeline.mode = Mode::kCsv;
  pipeline.selection = Window(since, until);
  pipeline.threads = threads_;
  // The pipeline is captured by value, so the function does not depend on this object. Its list of
  // files is fixed here, not when it runs.
  return [pipeline](Output& out) {
    // What could not be read is left out, as daycat leaves it; the
    // messages go nowhere.
    Output err{Output::InMemory()};
    if (pipeline.inputs.empty()) {
      // No day file: the header alone, as daycat shows for files with none.
      MakeCsvFormat(out, true, false);
    } else {
      RunPipeline(pipeline, out, err);
    }
    out.Flush();
  };
}

Snapshot DayData::Take() const {
  Snapshot snapshot;
  for (const day::Source& source : Sources()) {
    Snapshot::File& file = snapshot.files[source.path];
    file.host = source.host;
    // The entry already exists at this point, so a listed path is in the snapshot whatever this
    // call returns.
    day::IsRegularFile(source.path, file.size);
  }
  return snapshot;
}

}  // namespace daycat
