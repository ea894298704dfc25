// SPDX-License-Identifier: MIT
#include "daycat/serve/aggregate.h"

#include <algorithm>

#include "daycat/file_change.h"
#include "format/records.h"
#include "reader/input.h"
#include "reader/read_in_parts.h"
#include "reader/reader.h"
#include "reader/time_text.h"

namespace daycat {

void MarkCell::Merge(const MarkCell& other) {
  if (other.count == 0) return;
  for (int i = 0; i < kValueFields; ++i) {
    sum[i] += other.sum[i];
    min[i] = count == 0 ? other.min[i] : std::min(min[i], other.min[i]);
    max[i] = count == 0 ? other.max[i] : std::max(max[i], other.max[i]);
  }
  count += other.count;
}

std::int64_t BucketWidth(std::int64_t since, std::int64_t until,
                         std::int64_t buckets) {
  static constexpr std::int64_t kDay = 86400000;
  static constexpr std::int64_t kRound[] = {1000,   10000,   60000,
                                            600000, 3600000, kDay};
  const std::int64_t span = until - since;
  for (const std::int64_t width : kRound) {
    if (span / width + (span % width != 0) <= buckets) return width;
  }
  std::int64_t width = 10 * kDay;
  while (span / width + (span % width != 0) > buckets) width *= 10;
  return width;
}

namespace {

// The listing: the closing records and damaged runs, with the times around
// each run, one record at a time into a FileStats.
class Gather {
 public:
  Gather(FileStats& stats, const StatsQuery& query)
      : stats_(stats), query_(query) {}

  void operator()(const day::Entry& entry) {
    switch (entry.type) {
      case day::EntryType::kMark: {
        Timed(day::MarkTimeAt(entry.bytes));
        return;
      }
      case day::EntryType::kClosing: {
        const day::ClosingRecord closing =
            day::DecodeClosingRecord(entry.bytes);
        if (!Timed(closing.time_ms)) return;
        if (stats_.closings.size() < kMostRows) {
          ClosingRow row;
          row.time_ms = closing.time_ms;
          std::copy(std::begin(closing.values), std::end(closing.values),
                    row.values);
          stats_.closings.push_back(row);
        }
        return;
      }
      default:
        if (stats_.damage.size() == kMostDamage) {
          ++stats_.damage_dropped;
          return;
        }
        DamageRun run;
        run.offset = entry.offset;
        run.length = entry.length;
        run.incomplete = entry.type == day::EntryType::kIncomplete;
        run.time_before = stats_.last_time;
        stats_.damage.push_back(run);
    }
  }

  // After the read: damage with no timed record in the part is both its
  // lead and its tail.
  void Finish() {
    if (stats_.first_time == day::kNoTime) {
      stats_.lead = stats_.damage.size();
      stats_.tail = 0;
    }
  }

 private:
  // Notes a record's time for the damage around it; true where it lies in
  // the range.
  bool Timed(std::int64_t time_ms) {
    if (time_ms == day::kNoTime) return false;
    if (stats_.first_time == day::kNoTime) {
      stats_.first_time = time_ms;
      stats_.lead = stats_.damage.size();
    }
    for (std::size_t i = stats_.tail; i < stats_.damage.size(); ++i) {
      stats_.damage[i].time_after = time_ms;
    }
    stats_.tail = stats_.damage.size();
    stats_.last_time = time_ms;
    if (time_ms < query_.since || time_ms >= query_.until) return false;
    stats_.latest = std::max(stats_.latest, time_ms);
    return true;
  }

  FileStats& stats_;
  const StatsQuery& query_;
};

// `part` after what `file` holds: each side gives the other the times
// around the damage at their seam.
void Append(FileStats& file, FileStats&& part) {
  for (std::size_t i = 0; i < part.lead; ++i) {
    part.damage[i].time_before = file.last_time;
  }
  const std::size_t base = file.damage.size();
  if (part.first_time != day::kNoTime) {
    for (std::size_t i = file.tail; i < file.damage.size(); ++i) {
      file.damage[i].time_after = part.first_time;
    }
    if (file.first_time == day::kNoTime) {
      file.first_time = part.first_time;
      file.lead = base + part.lead;
    }
    file.last_time = part.last_time;
    file.tail = base + part.tail;
  } else if (file.first_time == day::kNoTime) {
    file.lead = base + part.damage.size();
  }
  for (DamageRun& run : part.damage) {
    if (file.damage.size() == kMostDamage) {
      ++file.damage_dropped;
    } else {
      file.damage.push_back(run);
    }
  }
  file.damage_dropped += part.damage_dropped;
  for (const ClosingRow& row : part.closings) {
    if (file.closings.size() == kMostRows) break;
    file.closings.push_back(row);
  }
  file.latest = std::max(file.latest, part.latest);
  file.resume = part.resume;
  file.live = part.live;
  file.read_up_to = part.read_up_to;
  file.seen = std::move(part.seen);
}

// A record still in flight at the end of a file being written is not yet
// damage: it is left to the next read, which goes on from its start.
void HoldBackFlight(FileStats& file) {
  if (!file.live || file.damage.empty() || file.damage_dropped > 0) return;
  const DamageRun& last = file.damage.back();
  if (!last.incomplete || last.offset + last.length != file.resume) return;
  file.resume = last.offset;
  file.damage.pop_back();
  file.tail = std::min(file.tail, file.damage.size());
  file.lead = std::min(file.lead, file.damage.size());
}

// Reads one part into a FileStats of its own.
FileStats ReadPart(day::Reader& reader, const StatsQuery& query,
                   day::ReadOptions options, day::Status& status) {
  FileStats part;
  Gather gather(part, query);
  options.map = true;  // nothing is shown: a cut scan shows nothing half
  status = reader.Read(gather, options);
  gather.Finish();
  part.resume = reader.offset();
  part.live = reader.input().ChangedWithin(day::kWritingSeconds);
  part.read_up_to = reader.read_up_to();
  // Unreadable, they are left empty: the next look reads the file whole.
  reader.BytesBefore(part.read_up_to, kSeenBytes, part.seen);
  return part;
}

// Whether `kept`, read from the file `reader` reads (the same device and
// inode, now `size` long), may be read on: the bytes before where it was
// read up to are still the ones read there, as following tells it.
bool StillHolds(day::Reader& reader, const FileStats& kept,
                std::uint64_t size) {
  FileSighting sighting;
  sighting.exists = sighting.same_file = true;
  sighting.size = size;
  sighting.read_up_to = kept.read_up_to;
  if (size >= kept.read_up_to) {
    std::string bytes;
    sighting.bytes_kept =
        reader.BytesBefore(kept.read_up_to, kSeenBytes, bytes).ok() &&
        bytes == kept.seen;
  }
  const FileChange change = ClassifyChange(sighting);
  return change == FileChange::kGrew || change == FileChange::kUnchanged;
}

// The marks per bucket and kind, and the counts of the range, from the
// engine's aggregates.
void CountInto(FileStats& stats, const day::Source& source,
               const StatsQuery& query, std::size_t threads) {
  day::StatsOptions options;
  options.every_ms = query.every_ms;
  options.by_host = false;
  options.selection.SetSince(query.since);
  options.selection.SetUntil(query.until);
  options.selection.KeepOnly({day::EntryType::kMark, day::EntryType::kClosing});
  options.parts.threads = threads;
  options.parts.part_bytes = std::uint64_t{4} << 20;
  stats.marks.clear();
  stats.mark_count = stats.closing_count = 0;
  for (const day::StatsRow& row :
       day::ComputeStats({source}, options, [](auto&, auto&) {})) {
    if (row.record == day::StatsRecord::kClosing) {
      stats.closing_count += row.count;
    } else if (row.record == day::StatsRecord::kMark) {
      stats.mark_count += row.count;
      MarkCell& cell = stats.marks[{row.bucket_ms, row.kind}];
      cell.count = row.count;
      for (int i = 0; i < kValueFields; ++i) {
        cell.sum[i] = row.sum[i];
        cell.min[i] = row.min[i];
        cell.max[i] = row.max[i];
      }
    }
  }
}

}  // namespace

struct Aggregates::Kept {
  day::Input::Identity identity;
  std::shared_ptr<const FileStats> stats;
};

namespace {

class ReadParts : public day::PartsWork {
 public:
  ReadParts(const StatsQuery& query, std::size_t slots,
            std::vector<std::shared_ptr<FileStats>>& out)
      : query_(query), parts_(slots), out_(out) {}

  void Read(const day::Part& part, day::Reader& reader,
            const day::ReadOptions& options) override {
    Slot& slot = parts_[part.slot];
    slot.stats = ReadPart(reader, query_, options, slot.status);
  }
  void Done(const day::Part& part, const day::Status& opened) override {
    if (part.first) file_ = std::make_shared<FileStats>();
    Slot& slot = parts_[part.slot];
    if (!opened.ok() || !slot.status.ok()) failed_ = true;
    if (!failed_) Append(*file_, std::move(slot.stats));
    slot.stats = FileStats();
    if (part.last) {
      if (!failed_) {
        HoldBackFlight(*file_);
        out_[part.source] = file_;
      }
      failed_ = false;
    }
  }
  void ReadStream(std::size_t, day::Reader*) override {}
  void Failed(std::size_t, const day::Status&) override {}

 private:
  struct Slot {
    FileStats stats;
    day::Status status;
  };
  const StatsQuery& query_;
  std::vector<Slot> parts_;
  std::vector<std::shared_ptr<FileStats>>& out_;
  std::shared_ptr<FileStats> file_;
  bool failed_ = false;
};

}  // namespace

std::vector<SourceStats> Aggregates::Compute(
    const std::vector<day::Source>& sources, const StatsQuery& query) {
  std::vector<SourceStats> result;
  std::vector<day::Source> fresh;     // read whole
  std::vector<std::size_t> fresh_at;  // their place in result
  std::vector<day::Input::Identity> fresh_identity;
  std::vector<std::string> fresh_key;
  for (const day::Source& source : sources) {
    if (!source.status.ok() || source.path == "-") continue;
    day::Input in;
    day::Input::Identity identity;
    if (!in.Open(source.path).ok() || !in.is_regular() ||
        !in.Identify(identity)) {
      continue;
    }
    result.push_back({source.path, source.host, nullptr});
    // What a file gave is kept for each range and width asked.
    const std::string key = source.path + '\n' + std::to_string(query.since) +
                            ' ' + std::to_string(query.until) + ' ' +
                            std::to_string(query.every_ms);
    std::shared_ptr<Kept> kept;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto it = kept_.find(key);
      if (it != kept_.end()) kept = it->second;
    }
    const bool same_file = kept && kept->identity.device == identity.device &&
                           kept->identity.inode == identity.inode &&
                           identity.size >= kept->identity.size &&
                           identity.size >= kept->stats->resume;
    if (same_file && kept->identity == identity &&
        (identity.size == kept->stats->resume || !kept->stats->live)) {
      result.back().stats = kept->stats;  // unchanged
      continue;
    }
    if (same_file && identity.size > kept->stats->resume) {
      // Grown, or a record was in flight: read on from where the last read
      // ended. Written anew in place (the bytes before where it was read up
      // to are not the ones read there), it is read whole.
      day::Reader reader;
      reader.Adopt(std::move(in));
      day::ReadOptions options;
      const bool holds = StillHolds(reader, *kept->stats, identity.size);
      day::Status status;
      if (holds) status = reader.Restart(kept->stats->resume);
      FileStats more;
      if (holds && status.ok()) {
        more = ReadPart(reader, query, options, status);
      }
      if (holds && status.ok()) {
        auto grown = std::make_shared<FileStats>(*kept->stats);
        Append(*grown, std::move(more));
        HoldBackFlight(*grown);
        CountInto(*grown, source, query, threads_);
        result.back().stats = grown;
        auto now = std::make_shared<Kept>(Kept{identity, grown});
        std::lock_guard<std::mutex> lock(mutex_);
        kept_[key] = now;
        continue;
      }
    }
    fresh.push_back(source);
    fresh_at.push_back(result.size() - 1);
    fresh_identity.push_back(identity);
    fresh_key.push_back(key);
  }
  if (!fresh.empty()) {
    day::PartsOptions options;
    options.threads = threads_;
    options.part_bytes = std::uint64_t{4} << 20;
    day::PartedRead read(fresh, options);
    std::vector<std::shared_ptr<FileStats>> out(fresh.size());
    ReadParts work(query, read.slots(), out);
    read.Run(work);
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      if (out[i]) CountInto(*out[i], fresh[i], query, threads_);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Bounded: past this many, every kept result goes.
    constexpr std::size_t kMostKept = 4096;
    if (kept_.size() + out.size() > kMostKept) kept_.clear();
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      result[fresh_at[i]].stats = out[i];
      if (out[i]) {
        kept_[fresh_key[i]] =
            std::make_shared<Kept>(Kept{fresh_identity[i], out[i]});
      }
    }
  }
  result.erase(std::remove_if(result.begin(), result.end(),
                              [](const SourceStats& s) { return !s.stats; }),
               result.end());
  return result;
}

}  // namespace daycat
