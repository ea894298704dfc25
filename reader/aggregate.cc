// SPDX-License-Identifier: MIT
// Each part is counted on a pool thread into buckets of its own, straight
// from the scan (the counter is the scanner's sink, inline: no call and no
// allocation per record, the bucket of the last record kept at hand), and
// merged on the calling thread in order. What damage needs from beyond its
// part (the record before a run at a part's start, the record after a run
// at its end) is settled there, as the parts come in.
#include "reader/aggregate.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "reader/aggregate_counter.h"
#include "reader/reader.h"
#include "reader/time_text.h"

namespace day {

namespace {

using aggregate_detail::Acc;
using aggregate_detail::Bucket;
using aggregate_detail::Counter;
using aggregate_detail::kClosingSlot;
using aggregate_detail::KeyOf;
using aggregate_detail::kLeast;
using aggregate_detail::kMost;
using aggregate_detail::kSlotLetters;
using aggregate_detail::kSlots;
using aggregate_detail::Pending;
using aggregate_detail::RangeOf;
using aggregate_detail::RunRange;
using aggregate_detail::StartOf;

struct HostTable {
  std::map<std::int64_t, Bucket> buckets;
  Bucket untimed;
  bool has_untimed = false;
  std::vector<RunRange> runs;
};

// The parts merged in order, and the rows made of them.
class Totals {
 public:
  explicit Totals(const StatsOptions& options) : options_(options) {}

  void Take(const std::string& host, const Counter& part, bool first_part,
            bool last_part) {
    if (first_part) {
      file_has_last_ = false;
      carried_.clear();
    }
    HostTable& table = hosts_[options_.by_host ? host : std::string()];
    for (const auto& [key, bucket] : part.buckets) {
      table.buckets[key].Merge(bucket);
    }
    if (part.has_untimed) {
      table.untimed.Merge(part.untimed);
      table.has_untimed = true;
    }
    table.runs.insert(table.runs.end(), part.resolved.begin(),
                      part.resolved.end());
    if (part.has_first) {
      for (const Pending& run : carried_) {
        AddRun(table, run.has_before, run.before, true, part.first, run.bytes);
      }
      carried_.clear();
      for (const auto& [after, bytes] : part.leading) {
        AddRun(table, file_has_last_, file_last_, true, after, bytes);
      }
      file_has_last_ = true;
      file_last_ = part.last;
      carried_.insert(carried_.end(), part.pending.begin(), part.pending.end());
    } else {
      for (const Pending& run : part.pending) {
        carried_.push_back({file_has_last_, file_last_, run.bytes});
      }
    }
    if (last_part) {
      for (const Pending& run : carried_) {
        AddRun(table, run.has_before, run.before, false, 0, run.bytes);
      }
      carried_.clear();
    }
  }

  std::vector<StatsRow> Rows() {
    std::vector<StatsRow> rows;
    for (auto& [host, table] : hosts_) {
      PlaceRuns(table);
      if (table.has_untimed && options_.every_ms == 0) {
        // One bucket for the whole range: the records of no time are in
        // it too, adding nothing to its times.
        for (Acc& acc : table.untimed.acc) {
          acc.first = kMost;
          acc.last = kLeast;
        }
        table.buckets[0].Merge(table.untimed);
        table.has_untimed = false;
      }
      if (table.has_untimed) AddRows(host, kNoTime, table.untimed, rows);
      for (const auto& [key, bucket] : table.buckets) {
        const std::int64_t start =
            options_.every_ms == 0 ? kNoTime : StartOf(key, options_.every_ms);
        AddRows(host, start, bucket, rows);
      }
    }
    return rows;
  }

 private:
  void AddRun(HostTable& table, bool has_before, std::int64_t before,
              bool has_after, std::int64_t after, std::uint64_t bytes) {
    RunRange range;
    if (RangeOf(has_before && before != kNoTime, before,
                has_after && after != kNoTime, after, options_.selection,
                options_.every_ms, bytes, range)) {
      table.runs.push_back(range);
    }
  }

  // Runs into buckets, once every record is in: the buckets between a
  // run's two ends count it only where they hold records, so that a long
  // pause in the records does not fill with rows of damage alone; and only
  // buckets the window reaches, so that a window of whole buckets gives
  // those buckets' rows as they are without it.
  void PlaceRuns(HostTable& table) const {
    const std::int64_t every = options_.every_ms;
    const std::int64_t lowest = KeyOf(options_.selection.first_time(), every);
    const std::int64_t highest = KeyOf(options_.selection.last_time(), every);
    for (const RunRange& run : table.runs) {
      if (run.untimed) {
        table.untimed.damage_runs += 1;
        table.untimed.damage_bytes += run.bytes;
        table.has_untimed = true;
        continue;
      }
      auto count = [&run](Bucket& bucket) {
        bucket.damage_runs += 1;
        bucket.damage_bytes += run.bytes;
      };
      if (run.lo >= lowest && run.lo <= highest) count(table.buckets[run.lo]);
      if (run.hi == run.lo) continue;
      if (run.hi >= lowest && run.hi <= highest) count(table.buckets[run.hi]);
      for (auto it = table.buckets.upper_bound(std::max(run.lo, lowest - 1));
           it != table.buckets.end() && it->first < run.hi &&
           it->first <= highest;
           ++it) {
        if (it->second.used()) count(it->second);
      }
    }
    table.runs.clear();
  }

  void AddRows(const std::string& host, std::int64_t start,
               const Bucket& bucket, std::vector<StatsRow>& rows) const {
    for (int slot = 0; slot < kSlots; ++slot) {
      if (bucket.acc[slot].count == 0) continue;
      const Acc& acc = bucket.acc[slot];
      StatsRow row;
      row.host = host;
      row.bucket_ms = start;
      if (slot == kClosingSlot) {
        row.record = StatsRecord::kClosing;
      } else {
        row.record = StatsRecord::kMark;
        row.kind = options_.by_kind ? kSlotLetters[slot] : 0;
      }
      row.count = acc.count;
      for (std::size_t i = 0; i < row.values(); ++i) {
        row.sum[i] = acc.sum(i);
        row.min[i] = acc.min[i];
        row.max[i] = acc.max[i];
      }
      if (acc.first <= acc.last) {
        row.first_time_ms = acc.first;
        row.last_time_ms = acc.last;
      }
      rows.push_back(std::move(row));
    }
    if (bucket.damage_runs != 0) {
      StatsRow row;
      row.host = host;
      row.bucket_ms = start;
      row.record = StatsRecord::kDamage;
      row.damage_runs = bucket.damage_runs;
      row.damage_bytes = bucket.damage_bytes;
      rows.push_back(std::move(row));
    }
  }

  const StatsOptions& options_;
  std::map<std::string, HostTable> hosts_;
  // The file whose parts are coming in: its last record so far, and
  // its runs still waiting for a record after them.
  bool file_has_last_ = false;
  std::int64_t file_last_ = 0;
  std::vector<Pending> carried_;
};

class StatsWork : public PartsWork {
 public:
  StatsWork(const std::vector<Source>& sources, const StatsOptions& options,
            std::size_t slots,
            const std::function<void(const Source&, const Status&)>& failed)
      : sources_(sources),
        options_(options),
        failed_(failed),
        totals_(options) {
    for (std::size_t i = 0; i < slots; ++i) slots_.emplace_back(options);
  }

  void Read(const Part& part, Reader& reader,
            const ReadOptions& framing) override {
    Slot& slot = slots_[part.slot];
    slot.counter.Reset();
    ReadOptions options = framing;
    options.map = true;  // a bus error cuts no text short: nothing is shown
    slot.status = reader.Read(slot.counter, options);
  }

  void Done(const Part& part, const Status& opened) override {
    if (part.first) file_failed_ = false;
    Slot& slot = slots_[part.slot];
    const Source& source = sources_[part.source];
    if (!opened.ok()) {
      Fail(source, opened);
      return;
    }
    totals_.Take(source.host, slot.counter, part.first, part.last);
    if (!slot.status.ok()) Fail(source, slot.status);
    slot.status = Status();
  }

  void ReadStream(std::size_t index, Reader* reader) override {
    if (reader == nullptr) return;
    Counter counter(options_);
    counter.Reset();
    ReadOptions options;
    options.stop = options_.parts.stop;
    const Status status = reader->Read(counter, options);
    totals_.Take(sources_[index].host, counter, true, true);
    file_failed_ = false;
    if (!status.ok()) Fail(sources_[index], status);
  }

  void Failed(std::size_t index, const Status& status) override {
    file_failed_ = false;
    Fail(sources_[index], status);
  }

  std::vector<StatsRow> Rows() { return totals_.Rows(); }

 private:
  struct Slot {
    explicit Slot(const StatsOptions& options) : counter(options) {}
    Counter counter;
    Status status;
  };

  // Once per file: a file that failed says so once.
  void Fail(const Source& source, const Status& status) {
    if (file_failed_) return;
    file_failed_ = true;
    if (failed_) failed_(source, status);
  }

  const std::vector<Source>& sources_;
  const StatsOptions& options_;
  const std::function<void(const Source&, const Status&)>& failed_;
  Totals totals_;
  std::vector<Slot> slots_;
  bool file_failed_ = false;
};

}  // namespace

std::vector<StatsRow> ComputeStats(
    const std::vector<Source>& sources, const StatsOptions& options,
    const std::function<void(const Source&, const Status&)>& failed) {
  PartedRead read(sources, options.parts);
  StatsWork work(sources, options, read.slots(), failed);
  read.Run(work);
  return work.Rows();
}

bool ParseWidth(const std::string& text, std::int64_t& every_ms) {
  static const std::pair<const char*, std::int64_t> kUnits[] = {
      {"ms", 1},       {"s", 1000},      {"m", 60000}, {"h", 3600000},
      {"d", 86400000}, {"w", 604800000}, {"", 1}};
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    ++digits;
  }
  if (digits == 0 || digits > 18) return false;
  const std::string unit = text.substr(digits);
  for (const auto& [name, scale] : kUnits) {
    if (unit != name) continue;
    const std::int64_t count = std::stoll(text.substr(0, digits));
    if (count == 0 || count > kMost / scale) return false;
    every_ms = count * scale;
    return true;
  }
  return false;
}

std::string Int128Text(Int128 value) {
  if (value == 0) return "0";
  const bool negative = value < 0;
  std::string digits;
  while (value != 0) {
    const int digit = static_cast<int>(value % 10);
    digits += static_cast<char>('0' + (negative ? -digit : digit));
    value /= 10;
  }
  if (negative) digits += '-';
  return std::string(digits.rbegin(), digits.rend());
}

}  // namespace day
