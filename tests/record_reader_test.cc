// Reading day files back: framing, resynchronisation after damage, and
// stored times shown as dates.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "civil_time.h"
#include "expected_records.h"
#include "record_reader.h"

namespace {

using dayfile::Entry;
using testing_support::ClosingBytes;
using testing_support::MarkBytes;

// One line per entry, so whole scans compare as lists.
std::string Describe(const Entry& e) {
  switch (e.kind) {
    case Entry::Kind::kMark: {
      // The check doesn't stop the test, so a wrong length is reported and the text is still built
      // for the list comparison. Only the first and last of the four values are printed: a mark
      // holding 1, 2, 3, 4 ends in "1,4".
      EXPECT_EQ(e.length, 35u);
      const dayfile::MarkRecord m = dayfile::DecodeMarkRecord(e.bytes);
      return "mark@" + std::to_string(e.offset) + " n=" +
             std::to_string(m.number) + " t=" + std::to_string(m.time_ms) +
             " " + m.kind + " " + std::to_string(m.values[0]) + "," +
             std::to_string(m.values[3]);
    }
    case Entry::Kind::kClosing: {
      EXPECT_EQ(e.length, 40u);
      const dayfile::ClosingRecord c = dayfile::DecodeClosingRecord(e.bytes);
      return "closing@" + std::to_string(e.offset) + " t=" +
             std::to_string(c.time_ms) + " " + std::to_string(c.values[0]) +
             "," + std::to_string(c.values[4]);
    }
    // Leaves the switch for the shared return below, which gives only offset and length, as there
    // is no record to decode.
    case Entry::Kind::kUnrecognised:
      break;
  }
  return "unrecognised@" + std::to_string(e.offset) + " x" +
         std::to_string(e.length);
}

// Feeds the stream in blocks of `block` bytes, keeping the undecided tail as
// a reader does.
std::vector<std::string> Scan(const std::string& stream, std::size_t block) {
  std::vector<std::string> out;
  // One scanner serves the whole stream. Each call sees only pending, whose front has been erased,
  // yet the expected offsets count from the stream's start, so the scanner has to carry its
  // position between calls.
  dayfile::RecordScanner scanner;
  // Entries become text inside the callback, so no e.bytes is used after pending has changed.
  auto sink = [&out](const Entry& e) { out.push_back(Describe(e)); };
  std::string pending;
  std::size_t pos = 0;
  while (pos < stream.size()) {
    pending += stream.substr(pos, block);
    pos += block;
    // Taken anew each round, since appending may move the string's storage.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pending.data());
    const std::size_t used = scanner.Scan(bytes, pending.size(), false, sink);
    // What stays undecided has a fixed limit, so a reader's buffer needn't grow with the stream.
    EXPECT_LE(pending.size() - used, dayfile::RecordScanner::kMaxPending);
    pending.erase(0, used);
  }
  // Passing true says nothing follows, so the tail is settled instead of held back. This call also
  // runs for an empty stream, where the loop never does.
  scanner.Scan(reinterpret_cast<const std::uint8_t*>(pending.data()),
               pending.size(), true, sink);
  return out;
}

TEST(RecordScanner, ResynchronisesAfterForeignBytesTornRecordsAndTail) {
  const std::string mark = MarkBytes(7, 1500, 'T', 1, 2, 3, 4);
  const std::string closing = ClosingBytes(5, 6, 7, 8, 9, -250);
  const std::string stream =
      "hello" + mark +                 // foreign bytes, then a whole mark
      mark.substr(0, 20) + closing +   // a torn mark right before a closing
      "BON" + mark +                   // a false start right before a mark
      MarkBytes(1, 0, 'Q', 0, 0, 0, 0) +  // not a kind letter: not a record
      closing.substr(0, 30);           // a truncated tail
  // The torn mark covers 40 to 60 only: skipping a full 35 bytes from its start would swallow the
  // beginning of the closing at 60. The refused mark (35 bytes) and the cut closing (30) touch, so
  // they come out as one entry of 65, from 138 to the end at 203.
  const std::vector<std::string> expected = {
      "unrecognised@0 x5",
      "mark@5 n=7 t=1500 T 1,4",
      "unrecognised@40 x20",
      "closing@60 t=-250 5,9",
      "unrecognised@100 x3",
      "mark@103 n=7 t=1500 T 1,4",
      "unrecognised@138 x65",
  };
  // Block boundaries must not change what is found, wherever they fall.
  for (std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{7},
                            std::size_t{39}, std::size_t{40}, std::size_t{41},
                            stream.size()}) {
    // Blocks of 39, 40 and 41 lie around the closing's 40 bytes, and the last size hands over all
    // 203 bytes at once.
    EXPECT_EQ(Scan(stream, block), expected) << "blocks of " << block;
  }
}

TEST(RecordScanner, WholeRecordsBackToBackAndEmptyStreams) {
  const std::string stream = MarkBytes(1, 0, 'A', 0, 0, 0, 0) +
                             ClosingBytes(0, 0, 0, 0, 0, 0) +
                             MarkBytes(2, 0, 'X', 0, 0, 0, 0);
  // With no foreign bytes between records no unrecognised entry appears, and the offsets are sums
  // of lengths: 0, 35, then 35 + 40 = 75.
  EXPECT_EQ(Scan(stream, 4096),
            (std::vector<std::string>{"mark@0 n=1 t=0 A 0,0",
                                      "closing@35 t=0 0,0",
                                      "mark@75 n=2 t=0 X 0,0"}));
  EXPECT_EQ(Scan("", 4096), std::vector<std::string>{});
  EXPECT_EQ(Scan("EON", 4096), std::vector<std::string>{"unrecognised@0 x3"});
}

TEST(FormatTime, ProlepticGregorianWithExpandedYears) {
  struct Case {
    std::int64_t time_ms;
    const char* text;
  };
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Times before 1970 must round down, not towards zero: -250 is .750 of the second before
  // midnight. Year 0 exists, so one millisecond before it is year -0001, and years past 9999 take
  // a plus sign.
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
    char text[daycat::kMaxTimeText];
    const std::size_t size = daycat::FormatTime(c.time_ms, text);
    // The text is built from the returned size, so no closing NUL is relied on; kMin must give
    // size 0.
    EXPECT_EQ(std::string(text, size), c.text) << c.time_ms;
  }
}

}  // namespace
