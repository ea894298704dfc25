// SPDX-License-Identifier: MIT
// A time window found by bisection: on files whose times ascend, exactly
// the span a read of the whole file puts around the window (from the last
// record before it to the first after it, damage at its edges inside),
// found in a few small reads; on files whose clock stepped back, either
// said so or the same entries.
#include "reader/time_bisect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "expected_records.h"
#include "format/time_rule.h"
#include "reader/reader.h"
#include "reader/time_range.h"

namespace {

using testing_support::ClosingBytes;
using testing_support::MarkBytes;

constexpr std::int64_t kDay = 1797897600000;
constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();

// Bytes in memory read at offsets, counting what is read.
class MemorySource : public day::ByteSource {
 public:
  explicit MemorySource(const std::string& bytes) : bytes_(bytes) {}
  bool regular = true;
  std::uint64_t fails_from = UINT64_MAX;  // a read reaching here is EIO
  std::uint64_t bytes_read = 0;

  bool is_regular() const override { return regular; }
  std::uint64_t Size() const override { return regular ? bytes_.size() : 0; }
  day::Status Read(std::uint8_t* buffer, std::size_t size,
                   std::size_t& got) override {
    const day::Status status = ReadAt(position_, buffer, size, got);
    position_ += got;
    return status;
  }
  day::Status ReadAt(std::uint64_t offset, std::uint8_t* buffer,
                     std::size_t size, std::size_t& got) override {
    got = offset < bytes_.size()
              ? static_cast<std::size_t>(
                    std::min<std::uint64_t>(size, bytes_.size() - offset))
              : 0;
    if (offset + got > fails_from) {
      got = 0;
      return day::ErrnoStatus(EIO);
    }
    std::memcpy(buffer, bytes_.data() + offset, got);
    bytes_read += got;
    return day::Status();
  }
  day::Status Seek(std::uint64_t offset) override {
    position_ = offset;
    return day::Status();
  }
  bool HasBytesNow() const override { return true; }
  const std::uint8_t* Map(std::uint64_t, std::size_t) override {
    return nullptr;
  }
  void Unmap(const std::uint8_t*, std::size_t) override {}
  bool ChangedWithin(int) const override { return false; }

 private:
  const std::string& bytes_;
  std::uint64_t position_ = 0;
};

struct Seen {
  day::EntryType type;
  std::uint64_t offset, length;
  std::int64_t time;  // kNoTime for damage and records with none
  bool operator==(const Seen& o) const {
    return type == o.type && offset == o.offset && length == o.length &&
           time == o.time;
  }
};

// The entries of a read of `bytes` from `from`, ending at `to`.
std::vector<Seen> Entries(const std::string& bytes, std::uint64_t from = 0,
                          std::uint64_t to = UINT64_MAX) {
  MemorySource source(bytes);
  day::Reader reader;
  reader.ReadFrom(source);
  std::vector<Seen> seen;
  auto add = [&seen](const day::Entry& e) {
    seen.push_back({e.type, e.offset, e.length, day::EntryTime(e)});
  };
  day::ReadOptions options;
  options.limit = to;
  if (to < bytes.size()) options.end = day::ScanEnd::kBeforeRecord;
  EXPECT_TRUE(reader.Restart(from).ok());
  EXPECT_TRUE(reader.Read(add, options).ok());
  return seen;
}

// What the bisection must find, from a read of the whole: the last record
// before `lowest` and the end of the first after `highest`.
day::WindowSpan Expected(const std::vector<Seen>& all, std::uint64_t size,
                         std::int64_t lowest, std::int64_t highest) {
  day::WindowSpan span;
  span.ascending = true;
  span.to = size;
  for (const Seen& e : all) {
    if (e.time == day::kNoTime) continue;
    if (e.time < lowest) span.from = e.offset;
    if (e.time > highest) {
      span.to = e.offset + e.length;
      break;
    }
  }
  return span;
}

// A day of records whose times ascend (some repeated, some records with no
// time), with damage between some of them: zeros, torn records, tag
// letters. `long_zeros` puts a run of that many zero bytes at the middle.
std::string Day(int records, unsigned seed, int damage_every,
                std::size_t long_zeros = 0, std::int64_t start = kDay) {
  std::mt19937 random(seed);
  std::string bytes;
  std::int64_t t = start;
  for (int i = 0; i < records; ++i) {
    if (long_zeros > 0 && i == records / 2) bytes.append(long_zeros, '\0');
    if (damage_every > 0 &&
        random() % static_cast<unsigned>(damage_every) == 0) {
      switch (random() % 4) {
        case 0:
          bytes.append(1 + random() % 300, '\0');
          break;
        case 1:
          bytes += MarkBytes(i, t, 'A', 1, 2, 3, 4).substr(0, 20);
          break;
        case 2:
          bytes += "BONEOEBOT";
          break;
        default:
          bytes += ClosingBytes(1, 2, 3, 4, 5, t).substr(7);
      }
    }
    t += static_cast<std::int64_t>(random() % 3);  // the same time now and then
    const std::int64_t time = random() % 50 == 0 ? day::kNoTime : t;
    if (i % 9 == 8) {
      bytes += ClosingBytes(i, -i, 3, 4, 5, time);
    } else {
      bytes += MarkBytes(i, time, "ABMTX"[i % 5], i, -i, 3, 4);
    }
  }
  return bytes;
}

// Windows around every edge a file has: before, after and around all its
// times, at each record next to damage, and some at random.
std::vector<std::pair<std::int64_t, std::int64_t>> Windows(
    const std::vector<Seen>& all, unsigned seed) {
  std::vector<std::pair<std::int64_t, std::int64_t>> windows = {
      {day::kNoTime, kLast}, {kDay - 100, kDay - 1}, {kDay + 1000000, kLast},
      {kDay - 5, kLast},     {day::kNoTime, kDay},   {kDay, kDay}};
  std::vector<std::int64_t> times;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].time == day::kNoTime) continue;
    times.push_back(all[i].time);
    const bool damage_before = i > 0 && !day::IsRecord(all[i - 1].type);
    const bool damage_after =
        i + 1 < all.size() && !day::IsRecord(all[i + 1].type);
    if (damage_before) {
      windows.push_back({all[i].time, all[i].time + 3});
      windows.push_back({all[i].time + 1, all[i].time + 3});
    }
    if (damage_after) {
      windows.push_back({all[i].time - 3, all[i].time});
      windows.push_back({all[i].time - 3, all[i].time - 1});
    }
  }
  std::mt19937 random(seed);
  for (int i = 0; i < 20 && !times.empty(); ++i) {
    const std::int64_t a = times[random() % times.size()];
    windows.push_back({a, a + static_cast<std::int64_t>(random() % 60)});
  }
  windows.resize(std::min<std::size_t>(windows.size(), 400));
  return windows;
}

TEST(TimeBisect, FindsTheSpanAReadOfTheWholePutsAroundAWindow) {
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"empty", ""},
      {"one mark", MarkBytes(1, kDay, 'A', 1, 2, 3, 4)},
      {"one closing", ClosingBytes(1, 2, 3, 4, 5, kDay)},
      {"one record with no time", MarkBytes(1, day::kNoTime, 'A', 1, 2, 3, 4)},
      {"damage only", std::string(10000, '\0')},
      {"damage around one record",
       "junk" + MarkBytes(1, kDay, 'A', 1, 2, 3, 4) + "EOE"},
      {"a few records", Day(12, 1, 3)},
      {"some KiB", Day(600, 2, 5)},
      {"a MiB, damage often", Day(28000, 3, 4)},
      {"a MiB with 200 KiB of zeros", Day(28000, 4, 50, 200000)},
      {"a record in flight at the end",
       Day(3000, 5, 0) +
           MarkBytes(1, kDay + 9999, 'A', 1, 2, 3, 4).substr(0, 30)},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const std::vector<Seen> all = Entries(file.bytes);
    for (const auto& window : Windows(all, 7)) {
      SCOPED_TRACE(std::to_string(window.first) + " to " +
                   std::to_string(window.second));
      const day::WindowSpan want =
          Expected(all, file.bytes.size(), window.first, window.second);
      for (const bool check : {false, true}) {
        MemorySource source(file.bytes);
        day::WindowSpan span;
        day::WindowOptions options;
        options.check_window = check;
        ASSERT_TRUE(day::FindWindow(source, file.bytes.size(), window.first,
                                    window.second, options, span)
                        .ok());
        EXPECT_TRUE(span.ascending);
        EXPECT_EQ(span.from, want.from);
        EXPECT_EQ(span.to, want.to);
      }
      // A read from there to there gives the whole read's entries there.
      std::vector<Seen> inside;
      for (const Seen& e : all) {
        if (e.offset >= want.from && e.offset < want.to) inside.push_back(e);
      }
      EXPECT_EQ(Entries(file.bytes, want.from, want.to), inside);
    }
  }
}

TEST(TimeBisect, ReadsAFewKiBOfALargeFile) {
  const std::string bytes = Day(240000, 9, 40);  // about 8.5 MiB
  const std::vector<Seen> all = Entries(bytes);
  for (const auto& window : Windows(all, 11)) {
    MemorySource source(bytes);
    day::WindowSpan span;
    ASSERT_TRUE(day::FindWindow(source, bytes.size(), window.first,
                                window.second, {}, span)
                    .ok());
    EXPECT_TRUE(span.ascending);
    // A few KiB at each halving, for the two ends of the window: some 2 %
    // of the file, not a scan of it.
    EXPECT_LE(span.probes.size(), 30u);
    EXPECT_LE(source.bytes_read, 40u * 4096);
  }
}

TEST(TimeBisect, AClockThatSteppedBackIsSaidOrChangesNothing) {
  // Times that go back to before the first at the middle, and times that
  // go back by a little every 997 records.
  const std::string restarted =
      Day(20000, 21, 30) + Day(20000, 22, 30, 0, kDay - 100000);
  // Under 8 KiB, going back past the first 4 KiB: its last KiB are looked
  // at too.
  const std::string small_restarted =
      Day(125, 24, 0) + Day(60, 25, 0, 0, kDay - 100000);
  std::string jittered;
  std::mt19937 random(23);
  for (int i = 0; i < 30000; ++i) {
    jittered +=
        MarkBytes(i, kDay + i - (i % 997 == 0 ? 5 : 0), 'A', 1, 2, 3, 4);
    if (random() % 100 == 0) jittered.append(random() % 50, 'x');
  }
  const struct {
    const char* name;
    const std::string& bytes;
    bool always_said;
  } files[] = {{"restarted", restarted, true},
               {"small, restarted", small_restarted, true},
               {"jittered", jittered, false}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const std::vector<Seen> all = Entries(file.bytes);
    day::WindowOptions checked;
    checked.check_window = true;
    auto windows = Windows(all, 13);
    const std::int64_t jitter = kDay + 997 * 7;
    windows.push_back({jitter - 10, jitter + 10});  // crosses one
    for (const auto& window : windows) {
      SCOPED_TRACE(std::to_string(window.first) + " to " +
                   std::to_string(window.second));
      MemorySource source(file.bytes);
      day::WindowSpan span;
      ASSERT_TRUE(day::FindWindow(source, file.bytes.size(), window.first,
                                  window.second, checked, span)
                      .ok());
      if (file.always_said || window == windows.back()) {
        EXPECT_FALSE(span.ascending);
      }
      if (!span.ascending) continue;
      // Where it is not said, every record of the window is in the span.
      for (const Seen& e : all) {
        if (e.time != day::kNoTime && e.time >= window.first &&
            e.time <= window.second) {
          EXPECT_GE(e.offset, span.from);
          EXPECT_LE(e.offset + e.length, span.to);
        }
      }
    }
  }
}

TEST(TimeBisect, AClockThatWentBackByMuchIsSeenAlongALargeFile) {
  // 23 MiB whose second half goes back by more than the time between two
  // of the looks along it (4 MiB, some 118,000 ms here): every window in
  // the times both halves hold is said, the window's own records unread.
  const std::string bytes =
      Day(340000, 41, 0) + Day(340000, 42, 0, 0, kDay + 20000);
  for (std::int64_t at = kDay + 20000; at < kDay + 340000; at += 7001) {
    MemorySource source(bytes);
    day::WindowSpan span;
    ASSERT_TRUE(
        day::FindWindow(source, bytes.size(), at, at + 60, {}, span).ok());
    EXPECT_FALSE(span.ascending) << at;
  }
}

TEST(TimeBisect, OnlyRegularFilesFailedReadsAndStopsAreSaid) {
  const std::string bytes = Day(3000, 31, 10);
  MemorySource stream(bytes);
  stream.regular = false;
  day::Reader reader;
  reader.ReadFrom(stream);
  day::WindowSpan span;
  ASSERT_TRUE(reader.FindWindow(kDay + 100, kDay + 200, {}, span).ok());
  EXPECT_FALSE(span.ascending);

  MemorySource failing(bytes);
  failing.fails_from = bytes.size() / 2;
  const day::Status status =
      day::FindWindow(failing, bytes.size(), kDay + 1000, kLast, {}, span);
  EXPECT_EQ(status.code(), EIO);
  EXPECT_FALSE(span.ascending);

  // The window's own reading asks whether to stop between its blocks.
  const std::string large = Day(30000, 32, 10);
  MemorySource source(large);
  day::WindowOptions stopped;
  stopped.check_window = true;
  stopped.stop = [] { return true; };
  EXPECT_EQ(
      day::FindWindow(source, large.size(), kDay + 10, kLast, stopped, span)
          .code(),
      EINTR);
}

}  // namespace
