// SPDX-License-Identifier: MIT
// Reading day files back: framing, resynchronisation after damage, and
// stored times shown as dates.
#include "reader/reader.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "expected_records.h"
#include "reader/decimal.h"
#include "reader/scanner.h"
#include "reader/time_text.h"
#include "reader/time_words.h"
#include "scratch_dir.h"

namespace {

using day::Entry;
using day::EntryType;
using testing_support::ClosingBytes;
using testing_support::MarkBytes;

// One line per entry, so whole scans compare as lists.
std::string Describe(const Entry& e) {
  switch (e.type) {
    case EntryType::kMark: {
      EXPECT_EQ(e.length, 35u);
      const day::MarkRecord m = day::DecodeMarkRecord(e.bytes);
      return "mark@" + std::to_string(e.offset) +
             " n=" + std::to_string(m.number) +
             " t=" + std::to_string(m.time_ms) + " " + m.kind + " " +
             std::to_string(m.values[0]) + "," + std::to_string(m.values[3]);
    }
    case EntryType::kClosing: {
      EXPECT_EQ(e.length, 40u);
      const day::ClosingRecord c = day::DecodeClosingRecord(e.bytes);
      return "closing@" + std::to_string(e.offset) +
             " t=" + std::to_string(c.time_ms) + " " +
             std::to_string(c.values[0]) + "," + std::to_string(c.values[4]);
    }
    case EntryType::kIncomplete:
      return "incomplete@" + std::to_string(e.offset) + " x" +
             std::to_string(e.length) + " of " +
             std::to_string(e.whole_length());
    case EntryType::kUnrecognised:
      break;
  }
  return "unrecognised@" + std::to_string(e.offset) + " x" +
         std::to_string(e.length);
}

// Feeds the stream in blocks of `block` bytes, keeping the undecided tail as
// a reader does.
std::vector<std::string> Scan(const std::string& stream, std::size_t block) {
  std::vector<std::string> out;
  day::RecordScanner scanner;
  auto sink = [&out](const Entry& e) { out.push_back(Describe(e)); };
  std::string pending;
  std::size_t pos = 0;
  while (pos < stream.size()) {
    pending += stream.substr(pos, block);
    pos += block;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pending.data());
    const std::size_t used = scanner.Scan(bytes, pending.size(), false, sink);
    EXPECT_LE(pending.size() - used, day::RecordScanner::kMaxPending);
    pending.erase(0, used);
  }
  scanner.Scan(reinterpret_cast<const std::uint8_t*>(pending.data()),
               pending.size(), true, sink);
  return out;
}

TEST(RecordScanner, ResynchronisesAfterForeignBytesTornRecordsAndTail) {
  const std::string mark = MarkBytes(7, 1500, 'T', 1, 2, 3, 4);
  const std::string closing = ClosingBytes(5, 6, 7, 8, 9, -250);
  const std::string stream =
      "hello" + mark +                    // foreign bytes, then a whole mark
      mark.substr(0, 20) + closing +      // a torn mark right before a closing
      "BON" + mark +                      // a false start right before a mark
      MarkBytes(1, 0, 'Q', 0, 0, 0, 0) +  // not a kind letter: not a record
      closing.substr(0, 30);              // a record in flight at the end
  const std::vector<std::string> expected = {
      "unrecognised@0 x5",        "mark@5 n=7 t=1500 T 1,4",
      "unrecognised@40 x20",      "closing@60 t=-250 5,9",
      "unrecognised@100 x3",      "mark@103 n=7 t=1500 T 1,4",
      "unrecognised@138 x35",
      "incomplete@173 x30 of 40",  // could still become the closing record
  };
  // Block boundaries must not change what is found, wherever they fall.
  for (std::size_t block :
       {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{39},
        std::size_t{40}, std::size_t{41}, stream.size()}) {
    EXPECT_EQ(Scan(stream, block), expected) << "blocks of " << block;
  }
}

TEST(RecordScanner, WholeRecordsBackToBackAndEmptyStreams) {
  const std::string stream = MarkBytes(1, 0, 'A', 0, 0, 0, 0) +
                             ClosingBytes(0, 0, 0, 0, 0, 0) +
                             MarkBytes(2, 0, 'X', 0, 0, 0, 0);
  EXPECT_EQ(
      Scan(stream, 4096),
      (std::vector<std::string>{"mark@0 n=1 t=0 A 0,0", "closing@35 t=0 0,0",
                                "mark@75 n=2 t=0 X 0,0"}));
  EXPECT_EQ(Scan("", 4096), std::vector<std::string>{});
  EXPECT_EQ(Scan("EON", 4096), std::vector<std::string>{"unrecognised@0 x3"});
}

TEST(RecordScanner, OnlyAProperPrefixOfARecordAtTheEndIsIncomplete) {
  const std::string mark = MarkBytes(7, 1500, 'T', 1, 2, 3, 4);
  const std::string closing = ClosingBytes(5, 6, 7, 8, 9, -250);
  std::string wrong_kind = mark.substr(0, 20);
  wrong_kind[15] = 'Q';
  std::string wrong_end = mark.substr(0, 34);
  wrong_end[33] = 'X';
  struct Case {
    std::string tail;
    std::vector<std::string> expected;  // after the whole mark in front
  };
  const Case cases[] = {
      {"B", {"incomplete@35 x1 of 35"}},
      {mark.substr(0, 15), {"incomplete@35 x15 of 35"}},
      {mark.substr(0, 16), {"incomplete@35 x16 of 35"}},
      {mark.substr(0, 34), {"incomplete@35 x34 of 35"}},
      {"EO", {"incomplete@35 x2 of 40"}},  // either kind could start so
      {closing.substr(0, 39), {"incomplete@35 x39 of 40"}},
      {"xyBO", {"unrecognised@35 x2", "incomplete@37 x2 of 35"}},
      {wrong_kind, {"unrecognised@35 x20"}},
      {wrong_end, {"unrecognised@35 x34"}},
      {"EON", {"unrecognised@35 x3"}},
      {"BOX", {"unrecognised@35 x3"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected = {"mark@0 n=7 t=1500 T 1,4"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    for (std::size_t block :
         {std::size_t{1}, std::size_t{40}, std::size_t{4096}}) {
      EXPECT_EQ(Scan(mark + c.tail, block), expected) << "tail " << c.tail;
    }
  }
}

// The framing rule written as plainly as possible, to hold the scanner to.
std::vector<std::string> ReferenceScan(const std::string& stream) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(stream.data());
  std::vector<std::string> out;
  std::size_t run_start = 0, run = 0, pos = 0;
  auto end_run = [&] {
    if (run > 0) {
      out.push_back("unrecognised@" + std::to_string(run_start) + " x" +
                    std::to_string(run));
    }
    run = 0;
  };
  while (pos < stream.size()) {
    const std::size_t left = stream.size() - pos;
    if (left >= 35 && day::IsMarkRecordAt(b + pos)) {
      end_run();
      out.push_back(Describe(Entry{EntryType::kMark, pos, 35, b + pos}));
      pos += 35;
    } else if (left >= 40 && day::IsClosingRecordAt(b + pos)) {
      end_run();
      out.push_back(Describe(Entry{EntryType::kClosing, pos, 40, b + pos}));
      pos += 40;
    } else if ((left < 35 && day::IsMarkPrefix(b + pos, left)) ||
               (left < 40 && day::IsClosingPrefix(b + pos, left))) {
      end_run();
      out.push_back(
          Describe(Entry{EntryType::kIncomplete, pos, left, b + pos}));
      pos = stream.size();
    } else {
      if (run == 0) run_start = pos;
      ++run;
      ++pos;
    }
  }
  end_run();
  return out;
}

TEST(RecordScanner, AgreesWithThePlainRuleOnRandomStreams) {
  // Records, torn records, zeros, tag letters and noise in random order:
  // what the skipping search and the block boundaries must not change.
  std::mt19937 random(12345);
  const std::string mark = MarkBytes(-3, 99, 'M', 1, 2, 3, 4);
  const std::string closing = ClosingBytes(1, 2, 3, 4, 5, 6);
  for (int round = 0; round < 300; ++round) {
    std::string stream;
    const int pieces = static_cast<int>(random() % 40);
    for (int i = 0; i < pieces; ++i) {
      switch (random() % 6) {
        case 0:
          stream += mark;
          break;
        case 1:
          stream += closing;
          break;
        case 2:
          stream += mark.substr(0, random() % 35);
          break;
        case 3:
          stream += closing.substr(random() % 40);
          break;
        case 4:
          stream += std::string(random() % 300, '\0');
          break;
        default:
          for (int k = static_cast<int>(random() % 20); k > 0; --k) {
            stream += "BEONTX\xff"[random() % 7];
          }
      }
    }
    const std::vector<std::string> expected = ReferenceScan(stream);
    for (std::size_t block :
         {std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{1000}}) {
      ASSERT_EQ(Scan(stream, block), expected) << "round " << round;
    }
  }
}

TEST(ParseTime, ReadsWhatFormatTimeWritesWithTrailingPartsLeftOut) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t time_ms;
  };
  const Case cases[] = {
      {"1970-01-01T00:00:00.000", true, 0},
      {"2026-12-22T02:34:43.123", true, 1797906883123},
      {"2026-12-22", true, 1797897600000},
      {"2026-12-22T02", true, 1797904800000},
      {"2026-12-22 02:34", true, 1797906840000},
      {"2026-12-22T02:34:43", true, 1797906883000},
      {"1969-12-31T23:59:59.750", true, -250},
      {"2000-02-29", true, 951782400000},
      {"0000-01-01", true, -62167219200000},
      {"2100-02-29", false, 0},  // no leap year
      {"2026-13-01", false, 0},
      {"2026-12-22T24", false, 0},
      {"2026-12-22T", false, 0},
      {"2026-12-22T02:3", false, 0},
      {"2026-12-22T02:34:43.12", true, 1797906883120},
      {"2026-12-22T02:34:43.5", true, 1797906883500},
      {"2026-12-22T02:34:43.123999", true,
       1797906883123},  // dropped, not rounded
      {"2026-12-22T02:34:43.", false, 0},
      {"2026-12-22Z", false, 0},
      {"26-12-22", false, 0},
      {"", false, 0},
      // Expanded years: a sign and at least four digits.
      {"+10000-01-01", true, 253402300800000},
      {"-0001-12-31T23:59:59.999", true, -62167219200001},
      {"+2026-12-22", true, 1797897600000},
      {"-0000-01-01", true, -62167219200000},
      {"+0004-02-29", true, -62035891200000},
      {"-0001-02-29", false, 0},  // year -1 is no leap year; -4 is
      {"-0004-02-29", true, -62288352000000},
      {"10000-01-01", false, 0},
      {"+100-01-01", false, 0},
      {"+-2026-01-01", false, 0},
      {"+292278994-08-17T07:12:55.807", true, INT64_MAX},
      {"-292275055-05-16T16:47:04.193", true, INT64_MIN + 1},
      // Beyond the stored times (the least value marks no time).
      {"+292278994-08-17T07:12:55.808", false, 0},
      {"-292275055-05-16T16:47:04.192", false, 0},
      {"+99999999999999999999999-01-01", false, 0},
  };
  for (const Case& c : cases) {
    std::int64_t time_ms = 0;
    EXPECT_EQ(day::ParseTime(c.text, time_ms), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(time_ms, c.time_ms) << c.text;
    }
  }
}

TEST(Decimal, EveryDigitCountAndBothEndsOfTheRange) {
  // Each boundary where the number of digits changes, and its neighbours.
  std::vector<std::int64_t> values = {std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::max(),
                                      std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max(),
                                      4294967295,
                                      4294967296};
  for (std::int64_t power = 1;; power *= 10) {
    for (std::int64_t v : {power - 1, power, power + 1}) {
      values.push_back(v);
      values.push_back(-v);
    }
    if (power > std::numeric_limits<std::int64_t>::max() / 10) break;
  }
  for (const std::int64_t v : values) {
    char text[32];
    const char* end = day::PutSigned(text, v);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(end - text)),
              std::to_string(v));
    if (v >= 0) {
      end = day::PutUnsigned(text, static_cast<std::uint64_t>(v));
      EXPECT_EQ(std::string(text, static_cast<std::size_t>(end - text)),
                std::to_string(v));
      EXPECT_EQ(day::DecimalDigits(static_cast<std::uint64_t>(v)), end - text)
          << v;
    }
    if (v >= std::numeric_limits<std::int32_t>::min() &&
        v <= std::numeric_limits<std::int32_t>::max()) {
      end = day::PutSigned(text, static_cast<std::int32_t>(v));
      EXPECT_EQ(std::string(text, static_cast<std::size_t>(end - text)),
                std::to_string(v));
    }
  }
  char text[32];
  const char* end = day::PutUnsigned(text, ~std::uint64_t{0});
  EXPECT_EQ(std::string(text, static_cast<std::size_t>(end - text)),
            "18446744073709551615");
}

// A row of values writes what each value alone writes, whichever way the
// row goes: all short, short and long mixed, each length next to others,
// both ends of the range; and it stores nothing past a value's room.
TEST(Decimal, ARowWritesEachValueAsItIsAlone) {
  std::vector<std::int32_t> lengths = {0, 1, -1};
  for (std::int64_t power = 10; power <= 1000000000; power *= 10) {
    for (const std::int64_t v : {power - 1, power, power + 1}) {
      lengths.push_back(static_cast<std::int32_t>(v));
      lengths.push_back(static_cast<std::int32_t>(-v));
    }
  }
  lengths.push_back(std::numeric_limits<std::int32_t>::min());
  lengths.push_back(std::numeric_limits<std::int32_t>::max());
  const std::vector<std::vector<std::int32_t>> rows = {
      {0, 0, 0, 0},
      {1, -1, 9999, -9999},
      {8192, 1808, 1, 2},
      {10000, 0, -1, 5},
      {-99999999, 100000000, -999999999, 1000000000},
  };
  std::vector<std::vector<std::int32_t>> all = rows;
  for (const std::int32_t v : lengths) {
    all.push_back({v, 7, -42, 1234});               // beside short values
    all.push_back({-2147483647, v, 123456789, v});  // beside long ones
  }
  for (const std::vector<std::int32_t>& row : all) {
    const std::int32_t values[4] = {row[0], row[1], row[2], row[3]};
    std::string expected;
    for (const std::int32_t v : values) expected += "," + std::to_string(v);
    char text[4 * (1 + day::kDecimalRoom) + 1];
    std::memset(text, '#', sizeof text);
    const char* end = day::PutSignedRow(text, values, [](char* p, std::size_t) {
      *p = ',';
      return p + 1;
    });
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(end - text)),
              expected);
    EXPECT_EQ(text[sizeof text - 1], '#') << expected;
  }
  for (const std::int32_t v : lengths) {
    const std::int32_t alone[1] = {v};
    char text[2 * day::kDecimalRoom];
    std::memset(text, '#', sizeof text);
    const char* end =
        day::PutSignedRow(text, alone, [](char* p, std::size_t) { return p; });
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(end - text)),
              std::to_string(v));
    EXPECT_EQ(std::string(text + day::kDecimalRoom, day::kDecimalRoom),
              std::string(day::kDecimalRoom, '#'))
        << v;
  }
}

// What is kept from one time to the next never shows in the next: each
// time in a sequence that stays in its day and second, crosses seconds and
// days both ways, goes before 1970 and to expanded years, and skips the
// no-time value, shows as it shows alone.
TEST(TimeFormatter, ShowsEachTimeAsItShowsAlone) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::int64_t times[] = {1797907912000,
                                1797907912001,
                                1797907912999,
                                1797907913000,
                                1797907912999,
                                1797907912999 + 86400000,
                                1797907912999,
                                kMin,
                                1797907912999,
                                0,
                                -1,
                                -999,
                                -1000,
                                -1001,
                                -1,
                                999,
                                1000,
                                kMax,
                                kMax - 1,
                                kMin + 1,
                                kMin,
                                kMin + 1,
                                253402300799999,
                                253402300800000,
                                253402300799999,
                                -62167219200001,
                                -62167219200000};
  day::TimeFormatter formatter;
  for (const std::int64_t t : times) {
    char alone[day::kMaxTimeText];
    char kept[day::kMaxTimeText];
    const std::size_t size = day::FormatTime(t, alone);
    ASSERT_EQ(formatter.Format(t, kept), size) << t;
    EXPECT_EQ(std::string(kept, size), std::string(alone, size)) << t;
  }
}

TEST(FormatTime, ProlepticGregorianWithExpandedYearsReadBackAsWritten) {
  struct Case {
    std::int64_t time_ms;
    const char* text;
  };
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const Case cases[] = {
      {0, "1970-01-01T00:00:00.000"},
      {1, "1970-01-01T00:00:00.001"},
      {-1, "1969-12-31T23:59:59.999"},
      {-250, "1969-12-31T23:59:59.750"},
      {951782400000, "2000-02-29T00:00:00.000"},
      {4107542400000, "2100-03-01T00:00:00.000"},  // 2100 is no leap year
      {1797906883123, "2026-12-22T02:34:43.123"},
      {-2082844800000, "1904-01-01T00:00:00.000"},
      {-62135596800000, "0001-01-01T00:00:00.000"},
      {-62167219200000, "0000-01-01T00:00:00.000"},
      {-62167219200001, "-0001-12-31T23:59:59.999"},
      {253402300799999, "9999-12-31T23:59:59.999"},
      {253402300800000, "+10000-01-01T00:00:00.000"},
      {kMax, "+292278994-08-17T07:12:55.807"},
      {kMin + 1, "-292275055-05-16T16:47:04.193"},
      {kMin, ""},  // a time that could not be stored
  };
  for (const Case& c : cases) {
    char text[day::kMaxTimeText];
    const std::size_t size = day::FormatTime(c.time_ms, text);
    EXPECT_EQ(std::string(text, size), c.text) << c.time_ms;
    // Every time shown can be typed back, as a stored time and in a window.
    if (size == 0) continue;
    std::int64_t back = 0;
    EXPECT_TRUE(day::ParseTime(std::string_view(text, size), back)) << c.text;
    EXPECT_EQ(back, c.time_ms) << c.text;
    std::string why;
    back = 0;
    EXPECT_TRUE(day::ParseTimeWords(c.text, 0, back, why)) << c.text << why;
    EXPECT_EQ(back, c.time_ms) << c.text;
  }
}

TEST(ParseTimeWords, TimesAsPeopleTypeThem) {
  // Now: 2026-12-22T10:30:15.250 on the stored clock.
  const std::int64_t now = 1797935415250;
  const std::int64_t today = 1797897600000;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* text;
    std::int64_t time_ms;  // or what the refusal says
    const char* why = nullptr;
  };
  const Case cases[] = {
      {"2026-12-22T02:34:43.123", 1797906883123},
      {"  2026-12-22 02:34  ", 1797906840000},
      {"now", now},
      {"today", today},
      {"yesterday", today - 86400000},
      {"tomorrow", today + 86400000},
      {"10:00", today + 36000000},
      {"08:05:09.7", today + 29109700},
      {"-1h", now - 3600000},
      {"-30m", now - 1800000},
      {"-2d", now - 2 * 86400000},
      {"-90s", now - 90000},
      {"+1w", now + 7 * 86400000},
      {"-500ms", now - 500},
      {"1 hour ago", now - 3600000},
      {"3 days ago", now - 3 * 86400000},
      {"90 seconds ago", now - 90000},
      {"2min ago", now - 120000},
      {"-0h", now},
      {"2026-12-22T10:00Z", 0,
       "day files keep no time zone; give the time "
       "on the stored clock, without 'Z'"},
      {"2026-12-22T10:00+01:00", 0, "without '+01:00'"},
      {"2026-12-22 10:00-0500", 0, "without '-0500'"},
      {"10:00Z", 0, "without 'Z'"},
      {"-99999999999999999999h", 0, "beyond the times a day file can hold"},
      {"+9223372036854775807ms", 0, "beyond"},
      {"-1 fortnight", 0, "expected YYYY-MM-DD"},
      {"1 hour", 0, "expected"},
      {"ago", 0, "expected"},
      {"-h", 0, "expected"},
      {"10", 0, "expected"},
      {"25:00", 0, "expected"},
      {"", 0, "expected"},
  };
  for (const Case& c : cases) {
    std::int64_t time_ms = 0;
    std::string why;
    const bool ok = day::ParseTimeWords(c.text, now, time_ms, why);
    if (c.why == nullptr) {
      EXPECT_TRUE(ok) << c.text << ": " << why;
      EXPECT_EQ(time_ms, c.time_ms) << c.text;
    } else {
      EXPECT_FALSE(ok) << c.text;
      EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
    }
  }
  // Near the ends of the stored times, offsets that would leave them fail.
  std::int64_t time_ms = 0;
  std::string why;
  EXPECT_FALSE(day::ParseTimeWords("+1ms", kMax, time_ms, why));
  EXPECT_TRUE(day::ParseTimeWords("-1ms", kMax, time_ms, why));
  EXPECT_FALSE(day::ParseTimeWords("-1ms", day::kNoTime + 1, time_ms, why));
  // Days and times of day are refused where the day's start or end lies
  // beyond them.
  for (const char* text : {"today", "yesterday", "10:00", "00:00"}) {
    EXPECT_FALSE(day::ParseTimeWords(text, day::kNoTime + 1, time_ms, why))
        << text;
  }
  for (const char* text : {"tomorrow", "23:59"}) {
    EXPECT_FALSE(day::ParseTimeWords(text, kMax, time_ms, why)) << text;
  }
  EXPECT_TRUE(day::ParseTimeWords("yesterday", kMax, time_ms, why));
}

TEST(ParseTimeBound, TimesBeyondTheStoredOnesSayOnWhichSide) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  using Place = day::TimePlace;
  struct Case {
    const char* text;
    std::int64_t now;
    Place place;
    std::int64_t time_ms;  // where stored
  };
  const Case cases[] = {
      {"+300000000-01-01", 0, Place::kAfterAll, 0},
      {"-300000000-01-01", 0, Place::kBeforeAll, 0},
      {"+292278994-08-17T07:12:55.808", 0, Place::kAfterAll, 0},
      {"-292275055-05-16T16:47:04.192", 0, Place::kBeforeAll, 0},
      {"+292278994-08-17T07:12:55.807", 0, Place::kStored, kMax},
      {"+9223372036854775807ms", 1, Place::kAfterAll, 0},
      {"-99999999999999999999h", 0, Place::kBeforeAll, 0},
      {"2 days ago", day::kNoTime + 5, Place::kBeforeAll, 0},
      {"tomorrow", kMax, Place::kAfterAll, 0},
      {"23:59", kMax, Place::kAfterAll, 0},
      {"today", day::kNoTime + 1, Place::kBeforeAll, 0},
      {"-1ms", kMax, Place::kStored, kMax - 1},
  };
  for (const Case& c : cases) {
    std::int64_t time_ms = 0;
    day::TimePlace place = day::TimePlace::kStored;
    std::string why;
    ASSERT_TRUE(day::ParseTimeBound(c.text, c.now, time_ms, place, why))
        << c.text << ": " << why;
    EXPECT_EQ(place, c.place) << c.text;
    if (c.place == Place::kStored) {
      EXPECT_EQ(time_ms, c.time_ms) << c.text;
    }
  }
  std::int64_t time_ms = 0;
  day::TimePlace place = day::TimePlace::kStored;
  std::string why;
  EXPECT_FALSE(day::ParseTimeBound("last week", 0, time_ms, place, why));
  EXPECT_NE(why.find("expected"), std::string::npos) << why;
}

class ReaderTest : public testing_support::ScratchDirTest {};

TEST_F(ReaderTest, ARecordInFlightIsWaitedForOnlyWhereAWriterMayBeWriting) {
  // A file left alone for an hour that ends in the first bytes of a record:
  // nobody is finishing it, so however long the reader would wait for a
  // record in flight, it reports the bytes at once.
  testing_support::WriteFile("old.txt",
                             MarkBytes(1, 0, 'A', 0, 0, 0, 0) + "BON");
  const utimbuf an_hour_ago = {time(nullptr) - 3600, time(nullptr) - 3600};
  ASSERT_EQ(utime("old.txt", &an_hour_ago), 0);
  const pid_t child = fork();
  if (child == 0) {
    day::Reader reader;
    if (!reader.Open("old.txt").ok()) _exit(2);
    day::ReadOptions options;
    options.settle_milliseconds = 3600 * 1000;
    std::vector<std::string> seen;
    auto sink = [&seen](const Entry& e) { seen.push_back(Describe(e)); };
    if (!reader.Read(sink, options).ok()) _exit(3);
    _exit(seen.size() == 2 && seen[1] == "incomplete@35 x3 of 35" ? 0 : 4);
  }
  int status = 0;
  const bool ended =
      testing_support::EndsWithin(child, std::chrono::seconds(20), status);
  EXPECT_TRUE(ended) << "the reader waited on a file nobody writes";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ReaderTest, ALimitedReadFramesAsIfTheFileEndedThere) {
  // A file being appended to: read again no further than a first read
  // went, it frames as the first read did, record cut at the limit and all,
  // whether the block reader or the mapped scan reads it.
  const std::string first = "junk" + MarkBytes(1, 5, 'A', 1, 2, 3, 4);
  const std::string record = ClosingBytes(1, 2, 3, 4, 5, 6);
  testing_support::WriteFile("day.txt", first + record.substr(0, 11));
  auto read = [](std::uint64_t limit, bool map) {
    std::vector<std::string> seen;
    day::Reader reader;
    day::ReadOptions options;
    options.limit = limit;
    options.map = map;
    auto sink = [&seen](const Entry& e) { seen.push_back(Describe(e)); };
    if (!reader.Open("day.txt").ok() || !reader.Read(sink, options).ok()) {
      seen.push_back("failed");
    }
    seen.push_back("end@" + std::to_string(reader.offset()));
    return seen;
  };
  const std::vector<std::string> before = read(UINT64_MAX, false);
  ASSERT_EQ(before.back(), "end@" + std::to_string(first.size() + 11));
  testing_support::WriteFile("day.txt", first + record + record);
  for (bool map : {false, true}) {
    EXPECT_EQ(read(first.size() + 11, map), before) << map;
    const std::vector<std::string> cut = read(2, map);
    EXPECT_EQ(cut, (std::vector<std::string>{"unrecognised@0 x2", "end@2"}))
        << map;
  }
}

TEST_F(ReaderTest, ReadersInSeveralThreadsAtOnceAgree) {
  // Readers share nothing but the tables of the layers below them: each
  // thread's read of the same file sees what one read alone sees.
  std::string bytes;
  for (int i = 0; i < 20000; ++i) {
    bytes += i % 7 == 0 ? ClosingBytes(i, 2, 3, 4, 5, i * 1000)
                        : MarkBytes(i, i * 1000, "ABMTX"[i % 5], i, -i, 0, 1);
    if (i % 997 == 0) bytes += "junk";
  }
  testing_support::WriteFile("day.txt", bytes + "BON");
  auto read = [] {
    std::vector<std::string> seen;
    day::Reader reader;
    day::Selection selection;
    selection.SetSince(5000);
    auto sink = [&seen](const Entry& e) { seen.push_back(Describe(e)); };
    day::ReadOptions options;
    options.settle_milliseconds = 0;
    if (!reader.Open("day.txt").ok() ||
        !reader.Read(selection, sink, options).ok()) {
      seen.push_back("failed");
    }
    return seen;
  };
  const std::vector<std::string> alone = read();
  ASSERT_GT(alone.size(), 19000u);
  std::vector<std::vector<std::string>> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) {
    threads.emplace_back([&result, &read] { result = read(); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_TRUE(result == alone);
}

}  // namespace

TEST_F(ReaderTest, AWindowKeepsDamageByTheTimesOfTheRecordsEitherSide) {
  // Runs of 1 to 6 bytes between records at 10, 20, no time, 40 and 30
  // (the clock went back): each run is known by its length.
  const std::string z = "zzzzzz";
  const std::string bytes =
      z.substr(0, 1) + MarkBytes(1, 10, 'A', 0, 0, 0, 0) + z.substr(0, 2) +
      MarkBytes(2, 20, 'A', 0, 0, 0, 0) + z.substr(0, 3) +
      MarkBytes(3, day::kNoTime, 'A', 0, 0, 0, 0) + z.substr(0, 4) +
      MarkBytes(4, 40, 'A', 0, 0, 0, 0) + z.substr(0, 5) +
      ClosingBytes(1, 2, 3, 4, 5, 30) + z.substr(0, 6);
  testing_support::WriteFile("day.txt", bytes);
  auto damage = [](const day::Selection& selection) {
    std::string kept;
    day::Reader reader;
    auto sink = [&kept](const Entry& e) {
      if (!day::IsRecord(e.type)) kept += std::to_string(e.length);
    };
    if (!reader.Open("day.txt").ok() ||
        !reader.Read(selection, sink, day::ReadOptions()).ok()) {
      kept += "failed";
    }
    return kept;
  };
  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t since, until;  // kNone: not given
    std::string kept;
  };
  const Case cases[] = {
      // A run touching the window at either end is kept; the one beside a
      // record with no time reaches as far as the file on that side.
      {10, 11, "124"},   {kNone, 10, "14"}, {21, 25, "34"},
      {32, 35, "3456"},  // 30 to 40, where the clock went back
      {41, kNone, "36"}, {5, 5, ""},
  };
  for (const Case& c : cases) {
    day::Selection selection;
    if (c.since != kNone) selection.SetSince(c.since);
    if (c.until != kNone) selection.SetUntil(c.until);
    EXPECT_EQ(damage(selection), c.kept) << c.since << " " << c.until;
    // Read in parts, each ending before a record, the same runs are kept.
    std::string parted;
    day::Reader reader;
    ASSERT_TRUE(reader.Open("day.txt").ok());
    std::uint64_t from = 0;
    // Parts ending where the records at 20 and 40 begin.
    for (std::uint64_t to :
         {std::uint64_t{38}, std::uint64_t{115}, std::uint64_t{bytes.size()}}) {
      day::ReadOptions options;
      if (to < bytes.size()) {
        options.limit = to;
        options.end = day::ScanEnd::kBeforeRecord;
      }
      auto sink = [&parted](const Entry& e) {
        if (!day::IsRecord(e.type)) parted += std::to_string(e.length);
      };
      ASSERT_TRUE(reader.Restart(from).ok());
      ASSERT_TRUE(reader.Read(selection, sink, options).ok());
      from = to;
    }
    EXPECT_EQ(parted, c.kept) << "in parts, " << c.since << " " << c.until;
  }

  // Bounds past every time: none is kept, or every run.
  day::Selection after_all;
  after_all.SetSinceAfterAll();
  EXPECT_EQ(damage(after_all), "");
  day::Selection until_after_all;
  until_after_all.SetUntilAfterAll();
  EXPECT_EQ(damage(until_after_all), "123456");

  // Asked for, each run carries the two times, with or without a window.
  day::Selection times;
  times.SetDamageTimes(true);
  std::vector<std::pair<std::int64_t, std::int64_t>> seen;
  auto sink = [&seen](const Entry& e) {
    if (!day::IsRecord(e.type))
      seen.emplace_back(e.time_before_ms, e.time_after_ms);
  };
  day::Reader reader;
  ASSERT_TRUE(reader.Open("day.txt").ok());
  ASSERT_TRUE(reader.Read(times, sink, day::ReadOptions()).ok());
  const std::int64_t no = day::kNoTime;
  EXPECT_EQ(seen,
            (std::vector<std::pair<std::int64_t, std::int64_t>>{
                {no, 10}, {10, 20}, {20, no}, {no, 40}, {40, 30}, {30, no}}));
}

TEST_F(ReaderTest, FollowedDamageWaitsForTheRecordAfterIt) {
  // At the end for now, a run's record after it is not written yet: it is
  // decided when it comes, as a read of the whole file decides it.
  testing_support::WriteFile("day.txt",
                             MarkBytes(1, 10, 'A', 0, 0, 0, 0) + "zz");
  day::Selection selection;
  selection.SetSince(25);
  std::vector<std::string> seen;
  auto sink = [&seen](const Entry& e) { seen.push_back(Describe(e)); };
  day::Reader reader;
  ASSERT_TRUE(reader.Open("day.txt").ok());
  day::ReadOptions for_now;
  for_now.end = day::ScanEnd::kForNow;
  ASSERT_TRUE(reader.Read(selection, sink, for_now).ok());
  EXPECT_TRUE(seen.empty());
  testing_support::WriteFile("day.txt",
                             MarkBytes(1, 10, 'A', 0, 0, 0, 0) + "zz" +
                                 MarkBytes(2, 20, 'A', 0, 0, 0, 0) + "zzz" +
                                 MarkBytes(3, 30, 'A', 0, 0, 0, 0));
  ASSERT_TRUE(reader.Read(selection, sink, for_now).ok());
  EXPECT_EQ(seen, (std::vector<std::string>{"unrecognised@72 x3",
                                            "mark@75 n=3 t=30 A 0,0"}));
}

TEST_F(ReaderTest, TheLastNThroughAWindowAreTheLastNOfTheWholeRead) {
  // Records at 10, 20 and 30 with runs of junk between, the file's end a
  // closing record cut short: each window keeps that end by the record at
  // 30 before it, the last N found backwards exactly as the whole read.
  const std::string closing = ClosingBytes(1, 2, 3, 4, 5, 30);
  const std::string bytes = "zz" + MarkBytes(1, 10, 'A', 0, 0, 0, 0) + "zzz" +
                            MarkBytes(2, 20, 'B', 0, 0, 0, 0) + "zzzz" +
                            closing + closing.substr(0, 11);
  testing_support::WriteFile("day.txt", bytes);
  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t since, until;  // kNone: not given
    bool keeps_end;
  };
  const Case cases[] = {
      {kNone, 5, false},                      // before every record
      {kNone, 25, false},   {15, 25, false},  // before the record at 30
      {25, 35, true},       {30, 31, true},   // around it
      {31, kNone, true},    {40, 50, true},   // after it
      {kNone, kNone, true},                   // no window
      {5, 5, false},                          // a window no time lies in
  };
  // One line per entry, with the times damage carries where it is asked.
  auto describe = [](const Entry& e) {
    std::string line = Describe(e);
    if (!day::IsRecord(e.type)) {
      line += " " + std::to_string(e.time_before_ms) + " to " +
              std::to_string(e.time_after_ms);
    }
    return line;
  };
  day::ReadOptions options;
  options.settle_milliseconds = 0;
  for (const Case& c : cases) {
    for (bool damage_times : {false, true}) {
      day::Selection selection;
      if (c.since != kNone) selection.SetSince(c.since);
      if (c.until != kNone) selection.SetUntil(c.until);
      selection.SetDamageTimes(damage_times);
      const std::string label = std::to_string(c.since) + " " +
                                std::to_string(c.until) +
                                (damage_times ? " with damage times" : "");
      day::Reader reader;
      ASSERT_TRUE(reader.Open("day.txt").ok());
      std::vector<std::string> whole;
      auto all = [&](const Entry& e) { whole.push_back(describe(e)); };
      ASSERT_TRUE(reader.Read(selection, all, options).ok());
      const bool ends_cut =
          !whole.empty() && whole.back().rfind("incomplete@", 0) == 0;
      EXPECT_EQ(ends_cut, c.keeps_end) << label;
      for (std::size_t n = 1; n <= whole.size() + 1; ++n) {
        for (std::uint64_t first_window :
             {std::uint64_t{1}, std::uint64_t{1} << 16}) {
          day::Reader::LastPlace place;
          ASSERT_TRUE(
              reader.FindLast(selection, n, place, options, first_window).ok());
          std::vector<std::string> last;
          auto keep = [&](const Entry& e) { last.push_back(describe(e)); };
          ASSERT_TRUE(reader.Restart(place.from, place.time_before).ok());
          ASSERT_TRUE(reader.Read(selection, keep, options).ok());
          const std::size_t wanted = std::min(n, whole.size());
          EXPECT_EQ(place.count, wanted) << label << ", last " << n;
          EXPECT_EQ(last, std::vector<std::string>(
                              whole.end() - static_cast<std::ptrdiff_t>(wanted),
                              whole.end()))
              << label << ", last " << n << " from " << first_window;
        }
      }
    }
  }
}
