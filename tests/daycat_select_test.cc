// SPDX-License-Identifier: MIT
// daycat's selection (time window, record types, kinds, the last N, folders)
// checked against the entries of the full run, filtered here by the rule
// the options promise.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "daycat_runner.h"
#include "expected_records.h"
#include "scratch_dir.h"

namespace {

using testing_support::ClosingBytes;
using testing_support::Daycat;
using testing_support::DaycatRun;
using testing_support::MarkBytes;
using testing_support::WriteFile;

// Writes small day files, runs daycat on them as a child process and compares its output, messages
// and exit status with what the bytes call for. The selection tests take a full CSV run as the
// reference: ParseCsv turns it into rows and gives damage the times of its neighbours, a predicate
// or a cut from the end picks rows, and Join makes them text again. Other tests hold fixed
// offsets, record numbers or messages worked out from the records they write. A time of INT64_MIN
// stands for no time, both in records written and in rows parsed.
constexpr std::int64_t kNoTime = INT64_MIN;
constexpr std::int64_t kJan5 = 1767571200000;  // 2026-01-05T00:00:00.000
// Times are in milliseconds, so an hour is 60 * kMinute and a day 86400000.
constexpr std::int64_t kMinute = 60000;

// One line of daycat's CSV, with the fields the selection looks at.
struct Row {
  // Keeps the carriage return that ends a CSV line, since getline takes off only the newline; Join
  // relies on that to give back the same bytes.
  std::string line;
  std::string record;
  // False for damage, whose time column is empty, and for a record that stores kNoTime. Test it
  // before time_ms, which stays 0 for damage and would pass for a time in 1970.
  bool has_time = false;
  std::int64_t time_ms = 0;
  std::string kind;
  // Of damage: the times of the records either side in its file, kNoTime
  // where there is none or it has none.
  std::int64_t before = kNoTime, after = kNoTime;
  // Both types lack a time of their own, so a window judges them by `before` and `after` instead.
  bool damage() const {
    return record == "unrecognised" || record == "incomplete";
  }
};

// Works in two passes: the first splits lines into columns, the second finds the neighbours of
// damage, which needs the rows after it as well. Expects output without a header line and in file
// order. Fields are split at plain commas with no regard to quotes, so file names in these tests
// must hold none.
std::vector<Row> ParseCsv(const std::string& csv) {
  std::vector<Row> rows;
  std::istringstream in(csv);
  std::string line;
  while (std::getline(in, line)) {
    Row row;
    row.line = line;
    std::vector<std::string> fields;
    std::string field;
    std::istringstream parts(line);
    while (std::getline(parts, field, ',')) fields.push_back(field);
    // Columns count from 0: file, offset, record type, size, number, time in milliseconds, time as
    // text, kind. at() throws on a line with fewer than three, so output that is not CSV fails the
    // test here.
    row.record = fields.at(2);
    if (fields.size() > 7 && !fields[5].empty()) {
      row.time_ms = std::stoll(fields[5]);
      // A mark without a time still gets its kind below, so a kind filter can keep it while a time
      // window leaves it out.
      row.has_time = row.time_ms != kNoTime;
      row.kind = fields[7];
    }
    rows.push_back(row);
  }
  // The file column marks where one file's rows end, so damage at the end of one day does not take
  // its `after` from the next day.
  const auto file = [](const Row& r) {
    return r.line.substr(0, r.line.find(','));
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].damage()) continue;
    // The test compares j with 0 before lowering it, so the body sees i - 1 down to 0 and the
    // unsigned index is not used after it wraps. Other damage on the way is stepped over.
    for (std::size_t j = i; j-- > 0 && file(rows[j]) == file(rows[i]);) {
      if (rows[j].damage()) continue;
      // The search ends at the nearest whole record even if that has no time: the span is then
      // open on this side, not stretched to a record further off.
      rows[i].before = rows[j].has_time ? rows[j].time_ms : kNoTime;
      break;
    }
    for (std::size_t j = i + 1;
         j < rows.size() && file(rows[j]) == file(rows[i]); ++j) {
      if (rows[j].damage()) continue;
      rows[i].after = rows[j].has_time ? rows[j].time_ms : kNoTime;
      break;
    }
  }
  return rows;
}

// Undoes ParseCsv: for output that ends in a newline, Join(ParseCsv(out)) equals out. Comparing
// joined text also makes a failure show whole lines.
std::string Join(const std::vector<Row>& rows) {
  std::string text;
  for (const Row& row : rows) text += row.line + "\n";
  return text;
}

class DaycatSelectTest : public testing_support::ScratchDirTest {
 protected:
  // Two days: records every 15 minutes, kinds in turn, a closing record
  // every fourth, one with no time, damage in the middle and a record left
  // incomplete at the end of the first day.
  void WriteDays() {
    std::string day1, day2;
    const char kinds[] = "ABMTX";
    for (int i = 0; i < 12; ++i) {
      // The first day runs from 00:00 to 02:45, with closings at 00:45, 01:45 and 02:45. The mark
      // at 01:00 is the record the boundary cases aim at.
      const std::int64_t t = kJan5 + 15 * kMinute * i;
      day1 += i % 4 == 3 ? ClosingBytes(i, 0, 0, 0, 0, t)
                         : MarkBytes(i, t, kinds[i % 5], i, 0, 0, 0);
      // Lies between 01:15 and 01:30, so its span is closed on both sides.
      if (i == 5) day1 += "junk";
      if (i == 7) day1 += MarkBytes(99, kNoTime, 'A', 0, 0, 0, 0);
    }
    // The first 20 bytes of a 35-byte mark. Its neighbour before is the closing at 02:45 and it
    // has none after, so its span is open towards later times.
    day1 += MarkBytes(100, kJan5, 'A', 0, 0, 0, 0).substr(0, 20);
    for (int i = 0; i < 6; ++i) {
      // Six hourly marks from midnight of the second day, with kinds M, T, X, A, B, M.
      day2 += MarkBytes(i, kJan5 + 86400000 + 60 * kMinute * i,
                        kinds[(i + 2) % 5], 0, 0, 0, 0);
    }
    WriteFile("260105.txt", day1);
    WriteFile("260106.txt", day2);
  }
};

TEST_F(DaycatSelectTest, EveryOptionKeepsExactlyWhatItSays) {
  WriteDays();
  const std::vector<std::string> files = {"260105.txt", "260106.txt"};
  std::vector<std::string> args = {"--csv", "--no-header"};
  args.insert(args.end(), files.begin(), files.end());
  const std::vector<Row> all = ParseCsv(Daycat(args).out);
  // Twelve timed records, two pieces of damage, one mark without a time, then the second day's
  // six. Were the full run wrong, the comparisons below would rest on a bad reference.
  ASSERT_EQ(all.size(), 12u + 2u + 1u + 6u);

  // A record by its time; damage where the span between the records
  // either side (unbounded where one is missing or has no time) meets
  // the window.
  auto timed = [](std::int64_t since, std::int64_t until) {
    // The window takes in `since` and leaves out `until`. Copying both bounds into the inner
    // function lets it outlive this call.
    return [=](const Row& r) {
      if (r.damage()) {
        // An empty window keeps nothing, not even damage whose span is open on both sides.
        if (since >= until) return false;
        // Records need not be in time order, so with two known neighbours the smaller time is the
        // low end. The junk after 01:15 gives 01:15 to 01:30: a window from 01:00 keeps it, one
        // until 01:00 does not.
        const bool both = r.before != kNoTime && r.after != kNoTime;
        const std::int64_t low = both ? std::min(r.before, r.after)
                                 : r.after == kNoTime ? r.before
                                                      : INT64_MIN;
        const std::int64_t high = both ? std::max(r.before, r.after)
                                  : r.before == kNoTime ? r.after
                                                        : INT64_MAX;
        // With neither neighbour known, low and high both come out as kNoTime, and these tests let
        // the damage through. Otherwise low is compared strictly and high is not, matching a
        // window that holds its start but not its end.
        return (low == kNoTime || low < until) &&
               (high == kNoTime || high >= since);
      }
      return r.has_time && r.time_ms >= since && r.time_ms < until;
    };
  };
  // Stands for no --until. The strict comparison would drop a record at INT64_MAX itself, but
  // WriteDays writes none. INT64_MIN + 1 likewise stands for no --since, being the least time that
  // is not kNoTime.
  constexpr std::int64_t kBig = INT64_MAX;
  const std::int64_t at = kJan5 + 60 * kMinute;  // a record's time
  struct Case {
    std::vector<std::string> options;
    std::function<bool(const Row&)> keep;
  };
  // Bounds a millisecond either side of 01:00 show which end is included: --since 01:00:00.001
  // loses the mark at 01:00, and --until 01:00:00.001 gains it.
  const Case cases[] = {
      {{"--since", "2026-01-05T01:00"}, timed(at, kBig)},
      {{"--since", "2026-01-05T00:59:59.999"}, timed(at - 1, kBig)},
      {{"--since", "2026-01-05T01:00:00.001"}, timed(at + 1, kBig)},
      {{"--until", "2026-01-05 01:00"}, timed(INT64_MIN + 1, at)},
      {{"--until", "2026-01-05T01:00:00.001"}, timed(INT64_MIN + 1, at + 1)},
      {{"--since", "2026-01-05T01", "--until", "2026-01-05T02:15"},
       timed(at, at + 75 * kMinute)},
      {{"--since", "2026-01-06"}, timed(kJan5 + 86400000, kBig)},
      {{"--until", "2026-01-06"}, timed(INT64_MIN + 1, kJan5 + 86400000)},
      // Kinds leave out closings, not damage.
      {{"--kind", "A"},
       [](const Row& r) { return r.kind == "A" || r.damage(); }},
      {{"--kind=A"}, [](const Row& r) { return r.kind == "A" || r.damage(); }},
      {{"--kind", "A,T"},
       [](const Row& r) {
         return r.kind == "A" || r.kind == "T" || r.damage();
       }},
      {{"--kind", "M", "--since", "2026-01-05T02:30"},
       [&](const Row& r) {
         // Three rows: the second day's marks at 00:00 and 05:00, and the incomplete record, whose
         // span from 02:45 is open. The junk ends at 01:30 and falls outside.
         return (r.kind == "M" || r.damage()) &&
                timed(at + 90 * kMinute, kBig)(r);
       }},
      {{"--kind", "XB", "--record", "mark,closing"},
       [](const Row& r) {
         // Kinds may be run together without a comma. Closings pass the kind filter, so it is
         // --record that drops the damage here.
         return r.kind == "X" || r.kind == "B" || r.record == "closing";
       }},
      {{"--record", "closing"},
       [](const Row& r) { return r.record == "closing"; }},
      {{"--record", "unrecognised,incomplete"},
       [](const Row& r) {
         return r.record == "unrecognised" || r.record == "incomplete";
       }},
      // Given twice, the last counts; a value may begin with '-'.
      {{"--since", "2026-01-05T05", "--since", "2026-01-05T01:00"},
       timed(at, kBig)},
      {{"--since=2026-01-05T01:00"}, timed(at, kBig)},
      {{"--until", "-0001-01-01"}, timed(INT64_MIN + 1, INT64_MIN + 1)},
      {{"--since", "-0001-01-01", "--until", "+10000-01-01"},
       timed(INT64_MIN + 1, kBig)},
      {{"--record", "mark", "--since", "2026-01-05T02"},
       [&](const Row& r) {
         // Keeps nine marks: 02:00, 02:15 and 02:30 on the first day and the six of the second.
         // The mark without a time fails the window.
         return r.record == "mark" && timed(at + 60 * kMinute, kBig)(r);
       }},
  };
  for (const Case& c : cases) {
    std::vector<Row> expected;
    for (const Row& row : all) {
      if (c.keep(row)) expected.push_back(row);
    }
    std::vector<std::string> run_args = {"--csv", "--no-header"};
    run_args.insert(run_args.end(), c.options.begin(), c.options.end());
    run_args.insert(run_args.end(), files.begin(), files.end());
    std::string label;
    for (const std::string& option : c.options) label += option + " ";
    const DaycatRun run = Daycat(run_args);
    // Damage shows up as CSV rows only, so a good run leaves standard error empty even when it
    // keeps some.
    EXPECT_EQ(run.err, "") << label;
    EXPECT_EQ(Join(ParseCsv(run.out)), Join(expected)) << label;
    // The last N of the same selection, within a file and across both.
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{4},
                          std::size_t{9}, std::size_t{100}}) {
      std::vector<std::string> last_args = run_args;
      last_args.insert(last_args.begin(), {"-n", std::to_string(n)});
      // min keeps the iterator inside the vector: -n 100 expects the whole selection, and -n 0
      // expects nothing. The cut is made after filtering, so -n has to count selected entries over
      // both files together.
      const std::vector<Row> tail(
          expected.end() -
              static_cast<std::ptrdiff_t>(std::min(n, expected.size())),
          expected.end());
      EXPECT_EQ(Join(ParseCsv(Daycat(last_args).out)), Join(tail))
          << "-n " << n << " " << label;
    }
  }

  // A folder stands for its day files in name order; other files are left.
  WriteFile("notes.txt", "not a day file");
  // Seven digits, one more than a day file's name has. The folder also holds daycat.out and
  // daycat.err from the runs themselves, which must be left out too.
  WriteFile("2601051.txt", "nor this");
  // The file column shows names as they were reached, so the files are given with "./" to match
  // the folder's rows.
  EXPECT_EQ(
      Daycat({"--csv", "--no-header", "."}).out,
      Daycat({"--csv", "--no-header", "./260105.txt", "./260106.txt"}).out);
}

TEST_F(DaycatSelectTest, LastEntriesOfLargeDamagedFilesMatchTheFullRun) {
  // Large enough that the last entries are found by framing backwards;
  // records, torn records, zero runs and tag letters at random.
  std::mt19937 random(7);
  // Arguments that all differ make a field read from the wrong place show up as a wrong value.
  const std::string mark = MarkBytes(-3, 99, 'M', 1, 2, 3, 4);
  const std::string closing = ClosingBytes(1, 2, 3, 4, 5, 6);
  for (int round = 0; round < 4; ++round) {
    std::string stream;
    // The size is checked before each piece is added, so a stream passes 600 KiB by less than one
    // piece.
    while (stream.size() < 600 * 1024) {
      switch (random() % 8) {
        case 0:
          // At most 34 of the 35 bytes, so this mark has lost at least its last byte.
          stream += mark.substr(0, random() % 35);
          break;
        case 1:
          // Cuts from the front instead: 0 leaves the closing whole, anything else takes off its
          // first bytes. The offset must not pass the record's length, or substr throws.
          stream += closing.substr(random() % 40);
          break;
        case 2:
          // The longest run grows with the round: none in round 0, where the remainder is by 1,
          // and up to 60000 bytes in round 3.
          stream += std::string(
              random() % static_cast<unsigned>(round * 20000 + 1), '\0');
          break;
        case 3:
          // The remainder by 9 picks a letter and cannot reach the terminating zero.
          stream += "BONEOEBOT"[random() % 9];
          break;
        case 4:
          stream += closing;
          break;
        default:
          // Three of the eight draws land here, so whole marks are the commonest piece.
          stream += mark;
      }
    }
    WriteFile("big.txt", stream);
    const std::vector<Row> all =
        ParseCsv(Daycat({"--csv", "--no-header", "big.txt"}).out);
    for (std::size_t n : {std::size_t{1}, std::size_t{10}, std::size_t{333},
                          std::size_t{5000}}) {
      const std::vector<Row> tail(
          all.end() - static_cast<std::ptrdiff_t>(std::min(n, all.size())),
          all.end());
      // Rows carry offset and size, so a tail whose first entry is damage must find where that run
      // really begins, not just the right number of entries.
      EXPECT_EQ(Join(ParseCsv(Daycat({"--csv", "--no-header", "-n",
                                      std::to_string(n), "big.txt"})
                                  .out)),
                Join(tail))
          << "round " << round << ", -n " << n;
    }
  }
  // Nothing but zeros, and one record at the very start.
  WriteFile("zeros.txt", mark + std::string(1 << 20, '\0'));
  // The zeros form one entry of 1048576 bytes from offset 35, so the second-last entry lies a
  // whole mebibyte back from the end of the file.
  EXPECT_EQ(Daycat({"--csv", "--no-header", "-n", "2", "zeros.txt"}).out,
            "zeros.txt,0,mark,35,-3,99,1970-01-01T00:00:00.099,M,1,2,3,4,\r\n"
            "zeros.txt,35,unrecognised,1048576,,,,,,,,,\r\n");
}

TEST_F(DaycatSelectTest, CheckWithAWindowReportsTheDamageItKeeps) {
  // Marks at 07:00 to 11:00, each after a run of junk, the last cut short.
  const std::int64_t t0 = 1797897600000;  // 2026-12-22T00:00
  std::string bytes;
  for (int hour = 7; hour <= 11; ++hour) {
    // The digit is the hour modulo 10, which keeps each run at 5 bytes for 10:00 and 11:00 too.
    // With 35-byte marks the runs then start 40 bytes apart: 0, 40, 80, 120, 160.
    bytes += "junk" + std::to_string(hour % 10);
    const std::string mark =
        MarkBytes(hour, t0 + hour * 3600000, 'A', 0, 0, 0, 0);
    // The cut mark starts at 165. Being damage, it gives the run at 160 no time after it, so both
    // are open from 10:00 on.
    bytes += hour == 11 ? mark.substr(0, 20) : mark;
  }
  WriteFile("w.txt", bytes);
  struct Case {
    std::vector<std::string> window;
    std::vector<std::uint64_t> offsets;  // of the runs reported
  };
  // For 08:00 to 09:30, the run at 40 spans 07:00 to 08:00 and touches the start, those at 80 and
  // 120 overlap, and the one at 160 starts at 10:00, too late. From 08:30 to 08:40 no mark falls
  // inside, yet the run at 80 is still reported.
  const Case cases[] = {
      {{}, {0, 40, 80, 120, 160, 165}},
      // The run between 07:00 and 08:00 touches a window from 08:00.
      {{"--since", "2026-12-22T08"}, {40, 80, 120, 160, 165}},
      {{"--since", "2026-12-22T08", "--until", "2026-12-22T09:30"},
       {40, 80, 120}},
      {{"--since", "2026-12-22T08:30", "--until", "2026-12-22T08:40"}, {80}},
      // Past the last whole record: the end is unbounded.
      {{"--since", "2026-12-22T12"}, {160, 165}},
      // Before the first: so is the start; a run ending at 07:00 does not
      // reach a window that ends there.
      {{"--until", "2026-12-22T07"}, {0}},
      {{"--until", "2026-12-22T07:00:00.001"}, {0, 40}},
      {{"--since", "2026-12-22T07", "--record", "mark"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--check"};
    args.insert(args.end(), c.window.begin(), c.window.end());
    args.push_back("w.txt");
    const DaycatRun run = Daycat(args);
    std::string want;
    for (const std::uint64_t offset : c.offsets) {
      want += "w.txt: offset " + std::to_string(offset) +
              (offset == 165
                   ? ": incomplete record at end of file (20 of 35 bytes)\n"
                   : ": 5 unrecognised bytes\n");
    }
    // args[1] exists even for the empty window, where it is the file name.
    EXPECT_EQ(run.err, want) << args[1];
    // The status follows the damage that was selected: --record mark leaves it out, and the same
    // damaged file then gives 0.
    EXPECT_EQ(run.status, c.offsets.empty() ? 0 : 1) << args[1];
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(DaycatSelectTest, FoldersSayWhenEmptyAndSummariesEndWithATotal) {
  ASSERT_EQ(mkdir("none", 0755), 0);
  ASSERT_EQ(mkdir("days", 0755), 0);
  WriteFile("none/notes.txt", "not a day file");
  WriteFile("days/261221.txt", MarkBytes(1, kJan5, 'A', 0, 0, 0, 0) + "junk");
  WriteFile("days/261222.txt",
            MarkBytes(2, kJan5 + kMinute, 'T', 0, 0, 0, 0) +
                ClosingBytes(1, 2, 3, 4, 5, kJan5 + 2 * kMinute));
  // The empty folder comes first, so the run has to go on past the error to read the file, and
  // still end with 2.
  const DaycatRun empty = Daycat({"none", "days/261221.txt"});
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.err, "daycat: none: no day files\n");
  EXPECT_NE(empty.out.find("261221.txt"), std::string::npos);  // still read

  const DaycatRun summary = Daycat({"--summary", "days"});
  EXPECT_EQ(summary.status, 0);
  // Takes the text from the first "total" to the end, so the comparison also proves that nothing
  // follows it. Without that word, substr throws and the test fails.
  const std::string total = summary.out.substr(summary.out.find("total"));
  // Adds up both files: an A and a T mark, one closing, and four bytes of junk. The last time is
  // the closing's, two minutes after the first mark, so closings count towards the range. The
  // times come from the records, not from the dates in the file names.
  EXPECT_EQ(total,
            "total of 2 files\n"
            "  mark records:       2 (A 1, B 0, M 0, T 1, X 0)\n"
            "  closing records:    1\n"
            "  unrecognised bytes: 4\n"
            "  incomplete bytes:   0\n"
            "  first time:         2026-01-05T00:00:00.000\n"
            "  last time:          2026-01-05T00:02:00.000\n");
  // One file: no total.
  EXPECT_EQ(Daycat({"--summary", "days/261222.txt"}).out.find("total"),
            std::string::npos);
}

TEST_F(DaycatSelectTest, PatternsTheShellLeftAloneAreExpandedInNameOrder) {
  ASSERT_EQ(mkdir("none", 0755), 0);
  ASSERT_EQ(mkdir("days", 0755), 0);
  WriteFile("none/notes.txt", "not a day file");
  WriteFile("days/261221.txt", MarkBytes(1, kJan5, 'A', 0, 0, 0, 0));
  WriteFile("days/261222.txt", MarkBytes(2, kJan5, 'T', 0, 0, 0, 0));
  const DaycatRun both =
      Daycat({"--csv", "days/261221.txt", "days/261222.txt"});
  ASSERT_EQ(both.status, 0);
  // What a folder that holds none shows, the message aside.
  const std::string nothing = Daycat({"--csv", "none"}).out;
  struct Case {
    std::string pattern;
    int status;
    std::string out, err;
  };
  // daycat is started without a shell, so these reach it unexpanded. A folder without day files is
  // passed over when the pattern also finds some, but is an error when, as with "no*", it is the
  // sole match.
  const Case cases[] = {
      {"*/", 0, both.out, ""},  // "none" holds none: passed over
      {"days/26122?.txt", 0, both.out, ""},
      {"d[a-z]ys", 0, both.out, ""},
      {"no*", 2, nothing, "daycat: no*: no day files\n"},
      {"days/2613*", 2, nothing, "daycat: days/2613*: no day files\n"},
  };
  for (const Case& c : cases) {
    const DaycatRun run = Daycat({"--csv", c.pattern});
    EXPECT_EQ(run.status, c.status) << c.pattern;
    EXPECT_EQ(run.out, c.out) << c.pattern;
    EXPECT_EQ(run.err, c.err) << c.pattern;
  }
}

TEST_F(DaycatSelectTest, BoundsAtAndBeyondTheEndsOfTheStoredTimesAreExact) {
  // Marks at the least and the greatest time a record can hold, one between
  // and one with no time: a bound beyond them all keeps all or none.
  WriteFile("ends.txt", MarkBytes(1, INT64_MIN + 1, 'A', 0, 0, 0, 0) +
                            MarkBytes(2, 0, 'A', 0, 0, 0, 0) +
                            MarkBytes(3, INT64_MAX, 'A', 0, 0, 0, 0) +
                            MarkBytes(4, kNoTime, 'A', 0, 0, 0, 0));
  // The texts of INT64_MIN + 1 and INT64_MAX milliseconds, the times of marks 1 and 3.
  const std::string kFirst = "-292275055-05-16T16:47:04.193";
  const std::string kLast = "+292278994-08-17T07:12:55.807";
  struct Case {
    std::vector<std::string> window;
    std::string numbers;  // of the marks kept
  };
  // Since --until leaves out its own time, a bound beyond the range cannot simply be cut to
  // INT64_MAX: mark 3 would be lost, as it is with kLast. Mark 4 has no time and appears under no
  // window. The long "ms" and "h" offsets go beyond 64 bits once applied to the present time.
  const Case cases[] = {
      {{"--until", "+300000000-01-01"}, "123"},
      {{"--until", "+9223372036854775807ms"}, "123"},
      {{"--since", "-300000000-01-01"}, "123"},
      {{"--since", "-99999999999999999999h"}, "123"},
      {{"--since", "+300000000-01-01"}, ""},
      {{"--until", "-300000000-01-01"}, ""},
      {{"--since", kLast}, "3"},
      {{"--until", kLast}, "12"},
      {{"--since", kFirst, "--until", "1970-01-01"}, "1"},
      {{"--since", "1970-01-01", "--until", "+300000000-01-01"}, "23"},
      {{"--until", kFirst}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--csv", "--no-header"};
    args.insert(args.end(), c.window.begin(), c.window.end());
    args.push_back("ends.txt");
    const DaycatRun run = Daycat(args);
    EXPECT_EQ(run.status, 0) << c.window[1] << ": " << run.err;
    std::string numbers;
    for (const Row& row : ParseCsv(run.out)) {
      std::istringstream fields(row.line);
      std::string field;
      // Leaves the fifth column, the record's number, in `field`. The numbers have one digit here,
      // so they are strung together without a separator.
      for (int i = 0; i < 5; ++i) std::getline(fields, field, ',');
      numbers += field;
    }
    EXPECT_EQ(numbers, c.numbers) << c.window[0] << " " << c.window[1];
  }
}

TEST_F(DaycatSelectTest, TheClocksZoneMovesWindowsFromNowAndByDay) {
  // A mark each hour of 2026-12-22 on the stored clock, numbered by its
  // hour, and 99 at 23:00 the day before; now is 10:30:15.250 UTC.
  constexpr std::int64_t kDec22 = 1797897600000;
  constexpr std::int64_t kHour = 60 * kMinute;
  // An hour before midnight, so it can be reached only by a window that goes into the previous
  // day.
  std::string day = MarkBytes(99, kDec22 - kHour, 'A', 0, 0, 0, 0);
  for (int hour = 0; hour < 24; ++hour) {
    day += MarkBytes(hour, kDec22 + hour * kHour, 'A', 0, 0, 0, 0);
  }
  WriteFile("261222.txt", day);
  struct Case {
    const char* clock_variable;  // DAYCAT_CLOCK, or null
    const char* tz;              // TZ, or null
    std::vector<std::string> options;
    std::string numbers;  // of the marks kept
  };
  // Ends at a moment, not on the hour, so it holds just one mark: from 09:30:15.250 to
  // 10:30:15.250 in UTC that is 10.
  const std::vector<std::string> kLastHour = {"--since", "-1h", "--until",
                                              "now"};
  const auto with = [](std::vector<std::string> options,
                       std::vector<std::string> more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
  };
  // Tokyo is nine hours ahead, so now is 19:30:15.250 there and the last hour holds 19; New York
  // is five behind in December and gets 5. "1h30m ago" in Tokyo is 18:00:15.250, just past mark
  // 18. The option outranks DAYCAT_CLOCK, and "local" goes back to TZ. @1797930000 is 09:00 UTC,
  // hence 9 or 18.
  const Case cases[] = {
      {nullptr, "UTC", kLastHour, "10"},
      {nullptr, nullptr, with({"--clock", "utc"}, kLastHour), "10"},
      {nullptr, nullptr, with({"--clock", "Asia/Tokyo"}, kLastHour), "19"},
      {nullptr, nullptr, with({"--clock=America/New_York"}, kLastHour), "5"},
      {"Asia/Tokyo", nullptr, kLastHour, "19"},
      {"Asia/Tokyo", nullptr, with({"--clock", "utc"}, kLastHour), "10"},
      {nullptr, "Asia/Tokyo", kLastHour, "19"},
      {"utc", "Asia/Tokyo", with({"--clock", "local"}, kLastHour), "19"},
      {"utc",
       nullptr,
       {"--since", "yesterday 23:00", "--until", "today 01:00"},
       "99 0"},
      {"utc", nullptr, {"--since", "2:05", "--until", "4:00"}, "3"},
      {"Asia/Tokyo", nullptr, {"--since", "1h30m ago"}, "19 20 21 22 23"},
      {"Asia/Tokyo",
       nullptr,
       {"--since", "@1797930000", "--until", "@1797933600"},
       "18"},
      {"utc",
       nullptr,
       {"--since", "@1797930000", "--until", "@1797933600"},
       "9"},
  };
  // The zone this process was given comes back after.
  const char* const given_tz = std::getenv("TZ");
  // Copied because setenv and unsetenv may invalidate the string getenv returned. After this,
  // given_tz serves only to tell unset from empty.
  const std::string tz_before = given_tz != nullptr ? given_tz : "";
  for (const Case& c : cases) {
    // The child inherits the environment, so the variables must be set before the run. They are
    // set anew for each case because the end of the case removes them.
    setenv("DAYCAT_NOW", "1797935415250", 1);
    if (c.clock_variable != nullptr) {
      setenv("DAYCAT_CLOCK", c.clock_variable, 1);
    } else {
      // Removed rather than left alone, so that a value from the surrounding environment cannot
      // decide the case.
      unsetenv("DAYCAT_CLOCK");
    }
    if (c.tz != nullptr) {
      setenv("TZ", c.tz, 1);
    } else {
      unsetenv("TZ");
    }
    std::vector<std::string> args = {"--csv", "--no-header"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("261222.txt");
    const DaycatRun run = Daycat(args);
    unsetenv("DAYCAT_NOW");
    unsetenv("DAYCAT_CLOCK");
    // Put back before the output is parsed, since ParseCsv can throw and would leave the changed
    // zone to later tests.
    if (given_tz != nullptr) {
      setenv("TZ", tz_before.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    std::string numbers;
    for (const Row& row : ParseCsv(run.out)) {
      std::istringstream fields(row.line);
      std::string field;
      for (int i = 0; i < 5; ++i) std::getline(fields, field, ',');
      // Hours can have two digits, so a space keeps "1 9" apart from "19".
      numbers += (numbers.empty() ? "" : " ") + field;
    }
    std::string said = c.clock_variable ? c.clock_variable : "-";
    for (const std::string& option : c.options) said += " " + option;
    EXPECT_EQ(run.status, 0) << said << ": " << run.err;
    EXPECT_EQ(numbers, c.numbers) << said;
  }
}

TEST_F(DaycatSelectTest, UsageErrorsSayWhatWasExpected) {
  struct Case {
    std::vector<std::string> args;
    // A part the message must contain. Where it ends in a newline, it also fixes how that line
    // ends.
    std::string message;
  };
  // Short options may be joined: "-fn" leaves n without a value, and "-fx" is reported as '-x'
  // alone. After "--" an argument is a file name even if it looks like an option. "--since=" has
  // an empty value and does not take the next argument.
  const Case cases[] = {
      {{"--jsno"}, "daycat: unknown option '--jsno'; did you mean '--json'?\n"},
      {{"--sinse", "2026-01-05"}, "did you mean '--since'?"},
      {{"--since", "last week"},
       "daycat: --since: cannot read 'last week' as a time: expected "
       "YYYY-MM-DD"},
      {{"--until", "2026-02-30"}, "cannot read '2026-02-30'"},
      {{"--since", "2026-12-22T10:00Z"}, "day files keep no time zone"},
      {{"--since", "-1h", "--until", "-2h"},
       "daycat: --until '-2h' is not after --since '-1h'"},
      {{"-n", "-5"}, "daycat: --lines: '-5' is not a count of entries"},
      {{"-n", ""}, "daycat: --lines: '' is not a count"},
      {{"-n", "0x10"}, "daycat: --lines: '0x10' is not a count"},
      {{"-n", "99999999999999999999999"}, "more entries than a day file"},
      {{"--record", "marks"}, "daycat: --record: unknown record type 'marks'"},
      {{"--kind", "Q"}, "daycat: --kind: 'Q' is not a kind"},
      {{"-n", "many"}, "daycat: --lines: 'many' is not a count"},
      {{"--csv", "--json"},
       "daycat: --csv, --tsv, --json, --short, --summary and --check "
       "cannot be used together\n"},
      {{"--since"}, "daycat: --since: needs a value\n"},
      {{"--record"}, "daycat: --record: needs a value\n"},
      {{"-fn"}, "daycat: --lines: needs a value\n"},
      {{"-j", "1e3"},
       "daycat: --threads: '1e3' is not a number of threads: expected 1 to "
       "256\n"},
      {{"-j", "-1"}, "daycat: --threads: '-1' is not a number of threads"},
      {{"--threads=0"}, "daycat: --threads: '0' is not a number of threads"},
      {{"-j", "257"}, "daycat: --threads: '257' is not a number of threads"},
      {{"--json=yes"}, "daycat: --json: takes no value\n"},
      {{"-fx"}, "daycat: unknown option '-x'\n"},
      {{"--", "--csv"}, "daycat: --csv: No such file or directory\n"},
      {{"--since=", "x.txt"}, "daycat: --since: cannot read '' as a time"},
      {{"--color", "blue"},
       "daycat: --color: 'blue' is not auto, always or never\n"},
      {{"--since", "+300000000-01-01", "--until", "+300000001-01-01"},
       "no record can lie between them"},
      {{"--since", "2026-01-05", "--until", "-300000000-01-01"},
       "no record can lie between them"},
  };
  for (const Case& c : cases) {
    // Standard input is /dev/null by default, so a command line accepted by mistake would meet end
    // of file there at once.
    const DaycatRun run = Daycat(c.args);
    EXPECT_EQ(run.status, 2) << c.args[0];
    EXPECT_EQ(run.out, "") << c.args[0];
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // rfind from position 0 can match only at the very start, so this checks the prefix without
    // searching the rest.
    EXPECT_EQ(run.err.rfind("daycat: ", 0), 0u) << run.err;
  }
}

}  // namespace
