// SPDX-License-Identifier: MIT
// The aggregates in parts on threads equal a plain grouping of the entries
// of whole reads, made here record by record, for every width, selection
// and grouping: on a three-host tree of day files with damage, records of
// no time, times before 1970 and values at the 32-bit extremes, and on the
// committed damaged fixture.
#include "reader/aggregate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "expected_records.h"
#include "format/time_rule.h"
#include "reader/reader.h"
#include "reader/sinks.h"
#include "reader/sources.h"
#include "reader/time_text.h"
#include "scratch_dir.h"

namespace {

using day::Int128;
using day::StatsRecord;
using day::StatsRow;
using testing_support::ClosingBytes;
using testing_support::MarkBytes;
using testing_support::WriteFile;

// Checks the threaded aggregation against a slow model that is simple enough to trust by reading.
// Entries makes seeded bytes, Tree lays them out as files, Grouped works out the expected rows
// from whole reads, and RowText flattens both sides so that a mismatch prints in readable form.
// The order of the rows is compared as well as their content. The smaller tests use values worked
// by hand for midnight edges, a source that fails, width parsing and the text of sums beyond 64
// bits.
constexpr std::int64_t kDay = 86400000;
// A whole number of days, 20809 * kDay, so it is itself the start of a day bucket.
constexpr std::int64_t kDec22 = 1797897600000;  // 2026-12-22T00:00

// Only the first values() sums, minima and maxima are written, so what a row holds in unused slots
// is not compared. A kind of 0 is shown as '-' to keep a NUL out of the text.
std::string RowText(const StatsRow& row) {
  std::ostringstream out;
  out << row.host << " " << row.bucket_ms << " " << static_cast<int>(row.record)
      << " " << (row.kind == 0 ? '-' : row.kind) << " n=" << row.count;
  for (std::size_t i = 0; i < row.values(); ++i) {
    out << " [" << day::Int128Text(row.sum[i]) << " " << row.min[i] << " "
        << row.max[i] << "]";
  }
  out << " t=" << row.first_time_ms << ".." << row.last_time_ms
      << " damage=" << row.damage_runs << "/" << row.damage_bytes;
  return out.str();
}

std::vector<std::string> Texts(const std::vector<StatsRow>& rows) {
  std::vector<std::string> texts;
  for (const StatsRow& row : rows) texts.push_back(RowText(row));
  return texts;
}

// The plain statement of what the aggregates are: every entry of each file
// read whole, one at a time, into a map by (host, bucket, record, kind).
std::vector<StatsRow> Grouped(const std::vector<day::Source>& sources,
                              const day::StatsOptions& o) {
  const std::int64_t w = o.every_ms;
  // (host, untimed first, bucket key, record, kind)
  using Key = std::tuple<std::string, int, std::int64_t, int, char>;
  // The key's order is the order of the expected rows: by host, the untimed bucket before the
  // timed ones, then marks (0), closings (1) and damage (2) within a bucket, then kind.
  std::map<Key, StatsRow> rows;
  // Rounds down, not toward zero: at a width of 1000, a time of -1 has key -1 and its bucket
  // starts at -1000. Width 0 puts everything under key 0.
  auto key_of = [w](std::int64_t t) {
    std::int64_t q = 0, r = 0;
    if (w == 0) return std::int64_t{0};
    day::FloorDivide(t, w, q, r);
    return q;
  };
  // Damage is set aside until every source is read, because the buckets it counts in depend on
  // which of them hold records in the end.
  struct Run {
    std::string host;
    bool has_before, has_after;
    std::int64_t before, after;
    std::uint64_t bytes;
  };
  std::vector<Run> runs;
  for (const day::Source& source : sources) {
    const std::string host = o.by_host ? source.host : "";
    day::Reader reader;
    EXPECT_TRUE(reader.Open(source.path).ok());
    std::vector<day::HeldEntry> entries;
    auto keep = [&entries](const day::Entry& e) { entries.emplace_back(e); };
    // Read without the selection, which is applied below: a record that the selection drops must
    // still be seen as the neighbour of a damaged run.
    EXPECT_TRUE(reader.Read(keep, day::ReadOptions()).ok());
    auto time_of = [](const day::HeldEntry& e) {
      return e.type == day::EntryType::kMark ? day::MarkTimeAt(e.bytes)
                                             : day::ClosingTimeAt(e.bytes);
    };
    // The records either side; one with no time bounds nothing.
    auto record = [](const day::HeldEntry& e) { return day::IsRecord(e.type); };
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const day::HeldEntry& e = entries[i];
      if (!day::IsRecord(e.type)) {
        if (!o.selection.Keeps(e.type)) continue;
        Run run{host, false, false, 0, 0, e.length};
        // The test comes before the decrement, so i = 0 ends the loop without wrapping the
        // unsigned index. The search stops at the nearest record even if that has no time; it does
        // not go on to an earlier timed one.
        for (std::size_t j = i; j-- > 0;) {
          if (record(entries[j])) {
            run.before = time_of(entries[j]);
            run.has_before = run.before != day::kNoTime;
            break;
          }
        }
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
          if (record(entries[j])) {
            run.after = time_of(entries[j]);
            run.has_after = run.after != day::kNoTime;
            break;
          }
        }
        runs.push_back(run);
        continue;
      }
      if (!o.selection.Accepts(e.view())) continue;
      const std::int64_t t = time_of(e);
      const bool mark = e.type == day::EntryType::kMark;
      // A mark's kind is the byte at offset 15. Closings, and marks when kinds are merged, get 0.
      const char kind =
          mark && o.by_kind ? static_cast<char>(e.bytes[15]) : char{0};
      // Records without a time get a bucket of their own only when there is a width; at width 0
      // they share the single bucket with the rest. The key is then 0, so kNoTime is never
      // divided.
      const bool untimed = w != 0 && t == day::kNoTime;
      StatsRow& row = rows[Key(host, untimed ? 0 : 1, untimed ? 0 : key_of(t),
                               mark ? 0 : 1, kind)];
      // A count of 0 means the map has just made this row. The minimum and maximum start at the
      // opposite extremes, so the first value replaces both.
      if (row.count == 0) {
        row.host = host;
        row.bucket_ms = w == 0 || untimed ? day::kNoTime : key_of(t) * w;
        row.record = mark ? StatsRecord::kMark : StatsRecord::kClosing;
        row.kind = kind;
        for (std::size_t v = 0; v < day::kStatsValues; ++v) {
          row.min[v] = INT32_MAX;
          row.max[v] = INT32_MIN;
        }
      }
      ++row.count;
      // The 32-bit values start at offset 16 in a mark and at 6 in a closing, so a mark's third
      // value is at 16 + 4 * 2 = 24.
      const std::uint8_t* values = e.bytes + (mark ? 16 : 6);
      for (std::size_t v = 0; v < row.values(); ++v) {
        const std::int32_t value = day::DecodeFixed32(values + 4 * v);
        row.sum[v] += value;
        row.min[v] = std::min(row.min[v], value);
        row.max[v] = std::max(row.max[v], value);
      }
      if (t != day::kNoTime) {
        // A plain minimum would stay at kNoTime, which sorts below the real times; the maximum for
        // the last time relies on that same order.
        if (row.first_time_ms == day::kNoTime || t < row.first_time_ms) {
          row.first_time_ms = t;
        }
        row.last_time_ms = std::max(row.last_time_ms, t);
      }
    }
  }
  // Slots beyond values() still hold the starting extremes; zero them so that these do not pass
  // for results.
  for (auto& [key, row] : rows) {
    for (std::size_t v = row.values(); v < day::kStatsValues; ++v) {
      row.min[v] = row.max[v] = 0;
    }
  }
  // Damage: the buckets of its two neighbours and those between that hold
  // records, within the window.
  std::map<std::tuple<std::string, int, std::int64_t>,
           std::pair<std::uint64_t, std::uint64_t>>
      damage;
  std::set<std::tuple<std::string, std::int64_t>> holding;
  // Only timed buckets with a selected mark or closing are gathered. This runs before the damage
  // rows join the map, so damage cannot make a bucket count as holding records.
  for (const auto& [key, row] : rows) {
    if (std::get<1>(key) == 1) {
      holding.insert({std::get<0>(key), std::get<2>(key)});
    }
  }
  const std::int64_t first = o.selection.first_time();
  const std::int64_t last = o.selection.last_time();
  for (const Run& run : runs) {
    // A window that keeps nothing drops damage too, even a run without timed neighbours, which the
    // next branch would count without looking at the window.
    if (first > last) continue;
    auto add = [&](int timed_bucket, std::int64_t key) {
      auto& d = damage[{run.host, timed_bucket, key}];
      ++d.first;
      d.second += run.bytes;
    };
    if (!run.has_before && !run.has_after) {
      add(w == 0 ? 1 : 0, 0);
      continue;
    }
    // With one side missing, both ends take the time of the other, and the run falls in one
    // bucket. Times in a file may step back, hence the swap.
    std::int64_t lo = run.has_before ? run.before : run.after;
    std::int64_t hi = run.has_after ? run.after : run.before;
    if (lo > hi) std::swap(lo, hi);
    // Unbounded on a side with no record.
    const bool kept = run.has_before && run.has_after
                          ? hi >= first && lo <= last
                      : run.has_before ? run.before <= last
                                       : run.after >= first;
    // With only a record before it, at 10, a run passes a window from 20 to 30, since it may reach
    // into it. The bucket test below must still hold: at width 1000 both lie in bucket 0 and it
    // counts, at width 1 it does not.
    if (!kept) continue;
    const std::int64_t klo = key_of(lo), khi = key_of(hi);
    const std::int64_t wlo = key_of(first), whi = key_of(last);
    auto within = [&](std::int64_t k) { return k >= wlo && k <= whi; };
    // One run may count in several buckets. With neighbours in buckets 2 and 6 and records held in
    // 4, it is added to 2, 6 and 4, but not to 3 or 5. The end buckets count even if the selection
    // left no record in them, and once only when they are the same.
    if (within(klo)) add(1, klo);
    if (khi != klo && within(khi)) add(1, khi);
    for (auto it = holding.upper_bound({run.host, klo});
         it != holding.end() && std::get<0>(*it) == run.host &&
         std::get<1>(*it) < khi;
         ++it) {
      if (within(std::get<1>(*it))) add(1, std::get<1>(*it));
    }
  }
  for (const auto& [key, d] : damage) {
    StatsRow row;
    row.host = std::get<0>(key);
    const bool untimed = std::get<1>(key) == 0;
    row.bucket_ms = w == 0 || untimed ? day::kNoTime : std::get<2>(key) * w;
    row.record = StatsRecord::kDamage;
    row.damage_runs = d.first;
    row.damage_bytes = d.second;
    rows[Key(row.host, std::get<1>(key), std::get<2>(key), 2, 0)] = row;
  }
  std::vector<StatsRow> out;
  for (auto& [key, row] : rows) out.push_back(row);
  return out;
}

// A day file of `count` entries from `seed`: marks of every kind and
// closings around `start`, a few with no time, values at the extremes,
// runs of zeros and of foreign text between them, and maybe a record cut
// short at the end.
std::string Entries(unsigned seed, std::int64_t start, int count,
                    bool cut_end) {
  // A fixed seed repeats the same draws on each run, so a failure can be reproduced.
  std::mt19937 random(seed);
  auto pick = [&random](int n) {
    return static_cast<int>(random() % static_cast<unsigned>(n));
  };
  const char kinds[] = {'A', 'B', 'M', 'T', 'X'};
  const std::int32_t extremes[] = {INT32_MAX, INT32_MIN, 0, -1, 1, 12345};
  auto value = [&]() -> std::int32_t {
    return pick(3) == 0 ? extremes[pick(6)]
                        : static_cast<std::int32_t>(random());
  };
  std::string bytes;
  std::int64_t t = start;
  for (int i = 0; i < count; ++i) {
    // A quarter of the steps go back by up to 4999 ms and the others go forward by up to 89999 ms,
    // so neighbours of damage come out of order too. An untimed entry leaves the running time as
    // it is.
    t += pick(4) == 0 ? -pick(5000) : pick(90000);
    const std::int64_t time = pick(40) == 0 ? day::kNoTime : t;
    // Of twenty draws, one gives zeros, one foreign text, three a closing and fifteen a mark.
    const int what = pick(20);
    if (what == 0) {
      bytes += std::string(static_cast<std::size_t>(1 + pick(80)), '\0');
    } else if (what == 1) {
      bytes += "not a record";
    } else if (what < 5) {
      bytes += ClosingBytes(value(), value(), value(), value(), value(), time);
    } else {
      bytes += MarkBytes(i, time, kinds[pick(5)], value(), value(), value(),
                         value());
    }
  }
  // Twenty bytes end just after the mark's first value, which leaves an incomplete record at the
  // end of the file.
  if (cut_end) bytes += MarkBytes(0, t, 'A', 1, 2, 3, 4).substr(0, 20);
  return bytes;
}

class AggregateTest : public testing_support::ScratchDirTest {
 protected:
  // Three hosts, two day files each; one host's times lie about 1970.
  std::vector<day::Source> Tree() {
    namespace fs = std::filesystem;
    const std::pair<const char*, std::int64_t> hosts[] = {
        {"alpha", kDec22 - kDay}, {"beta", kDec22 - 3600000}, {"gamma", -kDay}};
    // The hosts take seeds 1, 3 and 5 and their second files the next number, so all six files
    // differ. Only beta starts at 3, so only its second file ends in a cut record.
    unsigned seed = 1;
    for (const auto& [host, start] : hosts) {
      fs::create_directory(host);
      WriteFile(std::string(host) + "/261221.txt",
                Entries(seed, start, 1500, false));
      WriteFile(std::string(host) + "/261222.txt",
                Entries(seed + 1, start + kDay, 1500, seed == 3));
      seed += 2;
    }
    WriteFile("damaged.txt",
              testing_support::ReadFile(FIXTURES_DIR "/damaged.txt"));
    return day::ExpandSources({"alpha", "beta", "gamma", "damaged.txt"});
  }
};

TEST_F(AggregateTest, EqualsAPlainGroupingInPartsAndWhole) {
  const std::vector<day::Source> sources = Tree();
  struct Selecting {
    const char* name;
    day::Selection selection;
  };
  std::vector<Selecting> selections(5);
  selections[0].name = "everything";
  selections[1].name = "a window within a bucket's hours";
  // Neither end lies on an hour: at that width the first bucket keeps only its last 1234 ms and
  // the last one its first 17 ms, so records must be selected by their own time, not by bucket.
  selections[1].selection.SetSince(kDec22 - 5 * 3600000 - 1234);
  selections[1].selection.SetUntil(kDec22 + 7 * 3600000 + 17);
  selections[2].name = "kinds A and T";
  selections[2].selection.KeepOnly({day::EntryType::kMark});
  selections[2].selection.SetKinds(day::Selection::LetterBit('A') |
                                   day::Selection::LetterBit('T'));
  selections[3].name = "closings and unrecognised runs, times before 1970";
  // Marks are left out of the rows here, yet they still give damaged runs their times.
  selections[3].selection.KeepOnly(
      {day::EntryType::kClosing, day::EntryType::kUnrecognised});
  selections[3].selection.SetUntil(0);
  selections[4].name = "a window that keeps nothing";
  selections[4].selection.SetSinceAfterAll();
  // These run from one bucket for everything, through one per millisecond and a width of 7 that
  // does not divide a day, to weeks, which start on the weekday of 1970-01-01.
  const std::int64_t widths[] = {0, 1, 7, 1000, 3600000, kDay, 7 * kDay};
  // One reading has a single thread and parts of 512 KiB, larger than the generated files; the
  // other has four threads and parts of 300 bytes, a handful of records each, so buckets and the
  // neighbours of damage lie across parts.
  const std::pair<std::size_t, std::uint64_t> readings[] = {
      {1, std::uint64_t{1} << 19}, {4, 300}};
  const std::pair<bool, bool> groupings[] = {
      {true, true}, {false, true}, {true, false}, {false, false}};
  for (const Selecting& selecting : selections) {
    for (const std::int64_t width : widths) {
      for (const auto& [by_kind, by_host] : groupings) {
        // Groupings merge rows alike at every width: one width tries them.
        if (width != 3600000 && !(by_kind && by_host)) continue;
        day::StatsOptions options;
        options.every_ms = width;
        options.by_kind = by_kind;
        options.by_host = by_host;
        options.selection = selecting.selection;
        const std::vector<std::string> expected =
            Texts(Grouped(sources, options));
        for (const auto& [threads, part_bytes] : readings) {
          SCOPED_TRACE(
              std::string(selecting.name) + ", width " + std::to_string(width) +
              ", by kind " + std::to_string(by_kind) + " host " +
              std::to_string(by_host) + ", " + std::to_string(threads) +
              " threads, parts of " + std::to_string(part_bytes));
          options.parts.threads = threads;
          options.parts.part_bytes = part_bytes;
          int failures = 0;
          const std::vector<StatsRow> rows = day::ComputeStats(
              sources, options,
              [&failures](const day::Source&, const day::Status&) {
                ++failures;
              });
          // Checked before the rows, so that a source that could not be read shows as such and not
          // just as a difference in the sums.
          EXPECT_EQ(failures, 0);
          ASSERT_EQ(Texts(rows), expected);
        }
      }
    }
  }
}

// The values 1 to 4 tag the marks, so each sum tells which mark fell in which bucket. The third
// lies on the last millisecond of its day and the fourth one millisecond later, in the next.
TEST_F(AggregateTest, DayBucketsStartAtMidnightOnTheStoredClock) {
  // Before 1970 too: a time of -1 ms lies in the day that starts a day
  // earlier, not in the one that starts at 0.
  WriteFile("a.txt", MarkBytes(1, -1, 'A', 1, 0, 0, 0) +
                         MarkBytes(2, 0, 'A', 2, 0, 0, 0) +
                         MarkBytes(3, kDec22 + kDay - 1, 'A', 3, 0, 0, 0) +
                         MarkBytes(4, kDec22 + kDay, 'A', 4, 0, 0, 0));
  day::StatsOptions options;
  options.every_ms = kDay;
  const std::vector<StatsRow> rows =
      day::ComputeStats(day::ExpandSources({"a.txt"}), options, nullptr);
  std::vector<std::pair<std::int64_t, Int128>> starts;
  for (const StatsRow& row : rows)
    starts.push_back({row.bucket_ms, row.sum[0]});
  const std::vector<std::pair<std::int64_t, Int128>> expected = {
      {-kDay, 1}, {0, 2}, {kDec22, 3}, {kDec22 + kDay, 4}};
  EXPECT_EQ(starts, expected);
}

// The missing file comes first, so an aggregation that stopped at a failure would return no row
// for a.txt.
TEST_F(AggregateTest, AFailedSourceIsSaidInItsTurnAndTheRestCounted) {
  WriteFile("a.txt", MarkBytes(1, kDec22, 'A', 1, 0, 0, 0));
  std::vector<std::string> said;
  const std::vector<StatsRow> rows = day::ComputeStats(
      day::ExpandSources({"missing.txt", "a.txt"}), day::StatsOptions(),
      [&said](const day::Source& source, const day::Status& status) {
        said.push_back(source.path + ": " + status.message());
      });
  EXPECT_EQ(said,
            std::vector<std::string>{"missing.txt: No such file or directory"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].count, 1u);
}

TEST(AggregateText, WidthsAndSums) {
  // Here -1 stands for a text that must be refused, zero and negative widths among them; a bare
  // number is milliseconds. The last two lie either side of the 64-bit limit: INT64_MAX
  // milliseconds are a little over 106751991167 days.
  const std::pair<const char*, std::int64_t> widths[] = {
      {"1m", 60000},
      {"10m", 600000},
      {"1h", 3600000},
      {"1d", kDay},
      {"500ms", 500},
      {"2w", 14 * kDay},
      {"250", 250},
      {"0", -1},
      {"1x", -1},
      {"h", -1},
      {"-1h", -1},
      {"", -1},
      {"106751991167d", 106751991167 * kDay},
      {"106751991168d", -1}};
  for (const auto& [text, expected] : widths) {
    std::int64_t every = -1;
    const bool read = day::ParseWidth(text, every);
    EXPECT_EQ(read ? every : -1, expected) << text;
  }
  // Sums of 32-bit values past what 64 bits hold are kept whole.
  const Int128 big = static_cast<Int128>(INT64_MAX) * 3 + 2;
  EXPECT_EQ(day::Int128Text(big), "27670116110564327423");
  EXPECT_EQ(day::Int128Text(-big), "-27670116110564327423");
  EXPECT_EQ(day::Int128Text(0), "0");
}

}  // namespace
