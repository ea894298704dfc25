// SPDX-License-Identifier: MIT
// What the server answers of the day files as JSON: what they are (info),
// a range's aggregates (stats), and what changed since the last look.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "daycat/serve/day_data.h"
#include "daycat/serve/json.h"
#include "format/day_file_name.h"
#include "reader/time_text.h"

namespace daycat {

namespace {

// Builds three JSON answers about the day files, each written into one Json and returned as text.
// The info answer lists the sources and reads only the newest file of each host for its last
// record. The stats answer merges the per-file results of aggregates_ into rows and totals; the
// change answer compares two snapshots by file size. Hosts, days and kinds are gathered in sets
// and maps first, so they come out sorted and without duplicates. A time that may be absent goes
// through PutTime, which turns kNoTime into null.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "2026-12-22" for a day file named 261222.txt; empty for other names.
std::string DayOf(const std::string& path) {
  const std::string name = BaseName(path);
  // The slices below count on a name that starts with year, month and day in two digits each,
  // hence this test first. The century is fixed, so a year of 05 becomes 2005.
  if (!day::IsDayFileName(name)) return std::string();
  return "20" + name.substr(0, 2) + "-" + name.substr(2, 2) + "-" +
         name.substr(4, 2);
}

void PutTime(Json& json, std::int64_t time_ms) {
  if (time_ms == day::kNoTime) {
    json.Null();
  } else {
    json.Int(time_ms);
  }
}

}  // namespace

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
    // Names that start with year, month and day sort by date as text, so 261222.txt beats
    // 261221.txt whatever folder each is in. On equal names the later source wins.
    if (last.empty() || BaseName(source.path) >= BaseName(last)) {
      last = source.path;
    }
  }
  std::int64_t last_record = day::kNoTime;
  for (const auto& [host, path] : newest) {
    const std::int64_t t = LastRecordTime(path);
    // A file without a timed record must not count. The max also needs kNoTime to lie below every
    // real time, as last_record starts there.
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
    // The last millisecond inside the day, not the start of the next: a first_ms of 0 gives
    // 86399999.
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

// The first pass over the per-file results adds up marks and totals; later passes list closings
// and damage, up to kMostRows rows each. The totals are not held to that limit, so they can exceed
// the rows listed, and the truncated flags come from that difference.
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
    // Made for each file even with no marks, so a host with nothing in the range still shows in
    // by_host with zeros.
    HostTotals& host = by_host[file.host];
    for (const auto& [key, cell] : stats.marks) {
      // Two files of one host can hold the same bucket and kind; their cells become one here. The
      // key order also sets the row order: bucket, then host, then kind.
      marks[{key.first, file.host, key.second}].Merge(cell);
      kinds.insert(key.second);
      by_kind[key.second] += cell.count;
    }
    host.marks += stats.mark_count;
    host.closings += stats.closing_count;
    mark_total += stats.mark_count;
    closing_total += stats.closing_count;
    // Only a number is held of the dropped runs, so they count without a range test. With 5
    // dropped and 3 listed runs that overlap, runs is 8, three rows can follow and
    // damage_truncated is set.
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
      // Leaves only this file's rows; the outer loop goes on, but each later file stops here at
      // its first row.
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
      // Tested before counting, so runs outside the range use up none of the rows.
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

// A file counts as changed when it is new, gone or of another size. Its host is named each time,
// so an empty host set means no change. If 261222.txt grows from 100 to 180 bytes, its host is
// listed and days stays empty, as only a new file adds a day.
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
  // A vanished file can no longer be read, so it gives its host but no time; if nothing else
  // changed, last_record_ms is null.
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
