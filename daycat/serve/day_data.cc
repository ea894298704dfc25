// SPDX-License-Identifier: MIT
#include "daycat/serve/day_data.h"

#include <algorithm>
#include <ctime>
#include <set>

#include "daycat/format.h"
#include "daycat/format_set.h"
#include "daycat/output.h"
#include "daycat/pipeline.h"
#include "daycat/serve/json.h"
#include "format/day_file_name.h"
#include "reader/input.h"
#include "reader/reader.h"
#include "reader/time_text.h"

namespace daycat {

namespace {

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "2026-12-22" for a day file named 261222.txt; empty for other names.
std::string DayOf(const std::string& path) {
  const std::string name = BaseName(path);
  if (!day::IsDayFileName(name)) return std::string();
  return "20" + name.substr(0, 2) + "-" + name.substr(2, 2) + "-" +
         name.substr(4, 2);
}

std::int64_t TimeOf(const day::Entry& entry) {
  if (entry.type == day::EntryType::kMark) return day::MarkTimeAt(entry.bytes);
  if (entry.type == day::EntryType::kClosing) {
    return day::ClosingTimeAt(entry.bytes);
  }
  return day::kNoTime;
}

void PutTime(Json& json, std::int64_t time_ms) {
  if (time_ms == day::kNoTime) {
    json.Null();
  } else {
    json.Int(time_ms);
  }
}

// The fields of one CSV line as daycat writes them: only a file name is
// ever quoted.
std::vector<std::string> SplitCsvLine(const char* p, const char* end) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (; p < end; ++p) {
    const char c = *p;
    if (quoted) {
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
    if (*p == '"') quoted = !quoted;
    if (!quoted && *p == '\r' && p + 1 < end && p[1] == '\n') {
      lines.push_back(SplitCsvLine(start, p));
      start = p + 2;
      ++p;
    }
  }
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
  long minutes = (local.tm_hour - utc.tm_hour) * 60 + local.tm_min - utc.tm_min;
  const int days = local.tm_yday - utc.tm_yday;
  // Across a year's end the day of the year wraps.
  if (days == 1 || days < -1) minutes += 24 * 60;
  if (days == -1 || days > 1) minutes -= 24 * 60;
  if (minutes == 0) return "UTC";
  char text[40];
  std::snprintf(text, sizeof text, "local (UTC%c%02ld:%02ld)",
                minutes < 0 ? '-' : '+', std::labs(minutes) / 60,
                std::labs(minutes) % 60);
  return text;
}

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
                       return !s.status.ok() || s.path == "-" ||
                              (hosts && std::find(hosts->begin(), hosts->end(),
                                                  s.host) == hosts->end());
                     }),
      sources.end());
  return sources;
}

std::string DayData::InfoJson(const std::string& version) const {
  const std::vector<day::Source> sources = Sources();
  std::set<std::string> hosts, days;
  // The last record is in the last day file of some host.
  std::map<std::string, std::string> newest;
  for (const day::Source& source : sources) {
    hosts.insert(source.host);
    const std::string day = DayOf(source.path);
    if (!day.empty()) days.insert(day);
    std::string& last = newest[source.host];
    if (last.empty() || BaseName(source.path) >= BaseName(last)) {
      last = source.path;
    }
  }
  std::int64_t last_record = day::kNoTime;
  for (const auto& [host, path] : newest) {
    const std::int64_t t = LastRecordTime(path);
    if (t != day::kNoTime) last_record = std::max(last_record, t);
  }
  Json json;
  json.BeginObject();
  json.Key("version").String(version);
  json.Key("clock").String(ClockName());
  json.Key("now_ms").Int(day::LocalClockMs());
  json.Key("hosts").BeginArray();
  for (const std::string& host : hosts) json.String(host);
  json.EndArray();
  json.Key("days").BeginArray();
  for (const std::string& day : days) {
    std::int64_t first = 0;
    if (!day::ParseTime(day, first)) continue;
    json.BeginObject();
    json.Key("day").String(day);
    json.Key("first_ms").Int(first);
    json.Key("last_ms").Int(first + 86400000 - 1);
    json.EndObject();
  }
  json.EndArray();
  json.Key("last_record_ms");
  PutTime(json, last_record);
  json.Key("files").Int(static_cast<std::int64_t>(sources.size()));
  json.EndObject();
  return json.Take();
}

std::string DayData::StatsJson(const StatsQuery& query, const Hosts& hosts) {
  const std::vector<SourceStats> files =
      aggregates_.Compute(Sources(hosts), query);
  // Marks by bucket, host and kind, over every file.
  std::map<std::tuple<std::int64_t, std::string, char>, MarkCell> marks;
  std::set<char> kinds;
  struct HostTotals {
    std::uint64_t marks = 0, closings = 0, damage_runs = 0;
  };
  std::map<std::string, HostTotals> by_host;
  std::map<char, std::uint64_t> by_kind;
  std::uint64_t mark_total = 0, closing_total = 0, damage_total = 0;
  std::int64_t latest = day::kNoTime;
  for (const SourceStats& file : files) {
    const FileStats& stats = *file.stats;
    HostTotals& host = by_host[file.host];
    for (const auto& [key, cell] : stats.marks) {
      marks[{key.first, file.host, key.second}].Merge(cell);
      kinds.insert(key.second);
      by_kind[key.second] += cell.count;
    }
    host.marks += stats.mark_count;
    host.closings += stats.closing_count;
    mark_total += stats.mark_count;
    closing_total += stats.closing_count;
    std::uint64_t runs = stats.damage_dropped;
    for (const DamageRun& run : stats.damage) {
      if (run.Overlaps(query.since, query.until)) ++runs;
    }
    host.damage_runs += runs;
    damage_total += runs;
    if (stats.latest != day::kNoTime) latest = std::max(latest, stats.latest);
  }

  Json json;
  json.BeginObject();
  json.Key("since").Int(query.since);
  json.Key("until").Int(query.until);
  json.Key("every_ms").Int(query.every_ms);
  json.Key("kinds").BeginArray();
  for (const char kind : kinds) json.String(std::string(1, kind));
  json.EndArray();
  json.Key("marks").BeginArray();
  for (const auto& [key, cell] : marks) {
    json.BeginObject();
    json.Key("bucket_ms").Int(std::get<0>(key));
    json.Key("host").String(std::get<1>(key));
    json.Key("kind").String(std::string(1, std::get<2>(key)));
    json.Key("count").Int(static_cast<std::int64_t>(cell.count));
    for (int i = 0; i < kValueFields; ++i) {
      const std::string n = std::to_string(i + 1);
      json.Key("min_value" + n).Int(cell.min[i]);
      json.Key("max_value" + n).Int(cell.max[i]);
      json.Key("mean_value" + n)
          .Double(static_cast<double>(cell.sum[i]) /
                  static_cast<double>(cell.count));
    }
    json.EndObject();
  }
  json.EndArray();

  std::size_t closings = 0;
  json.Key("closings").BeginArray();
  for (const SourceStats& file : files) {
    for (const ClosingRow& row : file.stats->closings) {
      if (closings == kMostRows) break;
      ++closings;
      json.BeginObject();
      json.Key("time_ms").Int(row.time_ms);
      json.Key("host").String(file.host);
      for (int i = 0; i < kClosingValues; ++i) {
        json.Key("value" + std::to_string(i + 1)).Int(row.values[i]);
      }
      json.EndObject();
    }
  }
  json.EndArray();
  if (closing_total > closings) json.Key("closings_truncated").Bool(true);

  std::size_t damage = 0;
  json.Key("damage").BeginArray();
  for (const SourceStats& file : files) {
    for (const DamageRun& run : file.stats->damage) {
      if (damage == kMostRows) break;
      if (!run.Overlaps(query.since, query.until)) continue;
      ++damage;
      json.BeginObject();
      json.Key("host").String(file.host);
      json.Key("file").String(BaseName(file.path));
      json.Key("offset").Int(static_cast<std::int64_t>(run.offset));
      json.Key("length").Int(static_cast<std::int64_t>(run.length));
      json.Key("incomplete").Bool(run.incomplete);
      json.Key("time_before_ms");
      PutTime(json, run.time_before);
      json.Key("time_after_ms");
      PutTime(json, run.time_after);
      json.EndObject();
    }
  }
  json.EndArray();
  if (damage_total > damage) json.Key("damage_truncated").Bool(true);

  json.Key("totals").BeginObject();
  json.Key("marks").Int(static_cast<std::int64_t>(mark_total));
  json.Key("closings").Int(static_cast<std::int64_t>(closing_total));
  json.Key("damage_runs").Int(static_cast<std::int64_t>(damage_total));
  json.Key("by_kind").BeginObject();
  for (const auto& [kind, count] : by_kind) {
    json.Key(std::string(1, kind)).Int(static_cast<std::int64_t>(count));
  }
  json.EndObject();
  json.Key("by_host").BeginObject();
  for (const auto& [host, totals] : by_host) {
    json.Key(host).BeginObject();
    json.Key("marks").Int(static_cast<std::int64_t>(totals.marks));
    json.Key("closings").Int(static_cast<std::int64_t>(totals.closings));
    json.Key("damage_runs").Int(static_cast<std::int64_t>(totals.damage_runs));
    json.EndObject();
  }
  json.EndObject();
  json.EndObject();
  json.Key("last_record_ms");
  PutTime(json, latest);
  json.EndObject();
  return json.Take();
}

Entries DayData::LatestEntries(std::int64_t since, std::int64_t until,
                               std::size_t limit, const Hosts& hosts) const {
  const std::vector<day::Source> sources = Sources(hosts);
  const day::Selection selection = Window(since, until);
  // From the last file back, until enough are found.
  std::vector<std::pair<std::size_t, std::deque<day::HeldEntry>>> found;
  std::size_t have = 0;
  for (std::size_t i = sources.size(); i-- > 0 && have < limit;) {
    day::Reader reader;
    if (!reader.Open(sources[i].path).ok()) continue;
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
    MakeCsvFormat(head, true, false);
    std::vector<std::vector<std::string>> lines = SplitCsv(head.buffer());
    if (!lines.empty()) entries.columns = std::move(lines[0]);
  }
  std::unique_ptr<Format> csv = MakeCsvFormat(out, false, false);
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    csv->BeginFile(sources[it->first].path);
    for (const day::HeldEntry& entry : it->second) csv->Show(entry.view());
    csv->EndFile();
  }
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
    day::IsRegularFile(source.path, file.size);
  }
  return snapshot;
}

std::string DayData::ChangeJson(const Snapshot& before,
                                const Snapshot& now) const {
  std::set<std::string> hosts, days;
  std::int64_t last_record = day::kNoTime;
  for (const auto& [path, file] : now.files) {
    const auto was = before.files.find(path);
    if (was != before.files.end() && was->second.size == file.size) continue;
    hosts.insert(file.host);
    if (was == before.files.end()) {
      const std::string day = DayOf(path);
      if (!day.empty()) days.insert(day);
    }
    const std::int64_t t = LastRecordTime(path);
    if (t != day::kNoTime) last_record = std::max(last_record, t);
  }
  for (const auto& [path, file] : before.files) {
    if (now.files.count(path) == 0) hosts.insert(file.host);
  }
  if (hosts.empty()) return std::string();
  Json json;
  json.BeginObject();
  json.Key("last_record_ms");
  PutTime(json, last_record);
  json.Key("hosts").BeginArray();
  for (const std::string& host : hosts) json.String(host);
  json.EndArray();
  json.Key("days").BeginArray();
  for (const std::string& day : days) json.String(day);
  json.EndArray();
  json.EndObject();
  return json.Take();
}

}  // namespace daycat
