// SPDX-License-Identifier: MIT
// A whole read on several threads, each file cut into parts, writes byte
// for byte what one thread writes: every mode and selection, on files
// whose damage, torn tags and fake tags fall across the cuts wherever
// parts of a few bytes put them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "daycat/output.h"
#include "daycat/pipeline.h"
#include "expected_records.h"
#include "format/time_rule.h"
#include "reader/parts.h"
#include "reader/reader.h"
#include "scratch_dir.h"

namespace {

using testing_support::ClosingBytes;
using testing_support::MarkBytes;
using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr std::int64_t kDay = 1797897600000;  // 2026-12-22T00:00:00.000

// Values of every length and both signs.
std::int32_t AnyValue(std::mt19937& random) {
  const int shift = static_cast<int>(random() % 32);
  return static_cast<std::int32_t>(random()) >> shift;
}

std::string Records(std::mt19937& random, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    if (random() % 8 == 0) {
      bytes +=
          ClosingBytes(AnyValue(random), AnyValue(random), AnyValue(random),
                       AnyValue(random), AnyValue(random), kDay + i * 1000);
    } else {
      bytes +=
          MarkBytes(i, kDay + i * 1000, "ABMTX"[random() % 5], AnyValue(random),
                    AnyValue(random), AnyValue(random), AnyValue(random));
    }
  }
  return bytes;
}

// Records with damage between them: runs of zeros longer than a part,
// torn records, and tags inside other bytes.
std::string Damaged(std::mt19937& random, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    bytes += Records(random, 1 + static_cast<int>(random() % 4));
    switch (random() % 5) {
      case 0:
        bytes += std::string(1 + random() % 300, '\0');
        break;
      case 1:
        bytes += MarkBytes(i, kDay, 'A', 1, 2, 3, 4).substr(0, random() % 35);
        break;
      case 2:
        bytes += ClosingBytes(1, 2, 3, 4, 5, kDay).substr(random() % 40);
        break;
      case 3:
        bytes += "BONEON";
        break;
      default:
        break;
    }
  }
  return bytes;
}

// Records whose times rise through the test's window, some with no time,
// and damage after many of them: a part may begin with records a selection
// leaves out, and its damage carries the time of a record in a part before.
std::string Rising(std::mt19937& random, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    const std::int64_t time =
        random() % 6 == 0 ? day::kNoTime : kDay + i * 1000;
    bytes += MarkBytes(i, time, "ABMTX"[random() % 5], AnyValue(random), 0, 0,
                       AnyValue(random));
    if (random() % 3 == 0) bytes += std::string(1 + random() % 60, '\0');
  }
  return bytes;
}

// A mark whose values spell the tags of other records, so that a cut
// inside it sees records that a read from the start never frames.
std::string Lookalikes() {
  std::string bytes;
  for (int i = 0; i < 40; ++i) {
    std::string inner = MarkBytes(i, kDay, 'B', 0, 0, 0, 0);
    // "BON" at the first value and a kind letter 15 bytes on.
    inner.replace(16, 3, "BON");
    bytes += inner + ClosingBytes(i, 0, 0, 0, 0, kDay)
                         .substr(0, static_cast<std::size_t>(20 + i % 20));
  }
  return bytes;
}

// Ages a file, so that a torn record at its end is not waited for.
void Age(const std::string& path) {
  const struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimes(path.c_str(), old), 0);
}

struct Shown {
  std::string out, err;
  int status;
  bool operator==(const Shown& o) const {
    return out == o.out && err == o.err && status == o.status;
  }
};

Shown RunWith(daycat::Pipeline pipeline, std::size_t threads,
              std::uint64_t part_bytes) {
  pipeline.threads = threads;
  pipeline.part_bytes = part_bytes;
  const int out_fd = open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err_fd = open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int status = 0;
  {
    daycat::Output out(out_fd), err(err_fd);
    status = daycat::RunPipeline(pipeline, out, err);
  }
  close(out_fd);
  close(err_fd);
  return {ReadFile("out"), ReadFile("err"), status};
}

class DaycatPartsTest : public testing_support::ScratchDirTest {};

TEST_F(DaycatPartsTest, PartsOnThreadsWriteWhatOneThreadWrites) {
  std::mt19937 random(2612);
  ASSERT_EQ(mkdir("days", 0755), 0);
  WriteFile("days/261220.txt", Records(random, 200));
  WriteFile("days/261221.txt", Damaged(random, 80));
  WriteFile("days/261222.txt", Lookalikes());
  WriteFile("days/261223.txt", "");
  WriteFile("days/261225.txt", Rising(random, 120));
  WriteFile("days/261224.txt",
            Records(random, 30) + MarkBytes(1, kDay, 'T', 0, 0, 0, 0)
                                      .substr(0, 30));  // torn at the end
  for (const char* name :
       {"days/261220.txt", "days/261221.txt", "days/261222.txt",
        "days/261223.txt", "days/261224.txt", "days/261225.txt"}) {
    Age(name);
  }
  ASSERT_EQ(mkdir("more", 0755), 0);
  WriteFile("more/261221.txt", Damaged(random, 30));
  Age("more/261221.txt");

  struct Choice {
    const char* what;
    void (*apply)(day::Selection&);
  };
  const Choice selections[] = {
      {"everything", [](day::Selection&) {}},
      {"kind A",
       [](day::Selection& s) {
         s.KeepOnly({day::EntryType::kMark});
         s.SetKinds(day::Selection::LetterBit('A'));
       }},
      {"kind A and damage",
       [](day::Selection& s) {
         s.KeepOnly({day::EntryType::kMark, day::EntryType::kUnrecognised,
                     day::EntryType::kIncomplete});
         s.SetKinds(day::Selection::LetterBit('A'));
       }},
      {"a window",
       [](day::Selection& s) {
         s.SetSince(kDay + 20000);
         s.SetUntil(kDay + 90000);
       }},
      {"damage only",
       [](day::Selection& s) {
         s.KeepOnly(
             {day::EntryType::kUnrecognised, day::EntryType::kIncomplete});
       }},
      // Windows around the damage, whose records lie in the first seconds:
      // the record after a run may lie in the part after.
      {"a window touching damage",
       [](day::Selection& s) {
         s.SetSince(kDay + 1000);
         s.SetUntil(kDay + 2000);
       }},
      {"a window after the damaged seconds",
       [](day::Selection& s) { s.SetSince(kDay + 3000); }},
      {"a window before them",
       [](day::Selection& s) { s.SetUntil(kDay + 1000); }},
      {"kind A and damage in a window",
       [](day::Selection& s) {
         s.KeepOnly({day::EntryType::kMark, day::EntryType::kUnrecognised,
                     day::EntryType::kIncomplete});
         s.SetKinds(day::Selection::LetterBit('A'));
         s.SetSince(kDay + 2000);
         s.SetUntil(kDay + 2001);
       }},
  };
  const daycat::Mode modes[] = {daycat::Mode::kTable,   daycat::Mode::kCsv,
                                daycat::Mode::kTsv,     daycat::Mode::kJson,
                                daycat::Mode::kSummary, daycat::Mode::kCheck,
                                daycat::Mode::kShort};
  for (const char* input : {"days", "days/261221.txt", "days/261222.txt",
                            "days/261224.txt", "days/261225.txt"}) {
    for (const daycat::Mode mode : modes) {
      for (const Choice& choice : selections) {
        // Also with --host and a file of another host after: the host
        // text of several hosts.
        for (const bool hosts : {false, true}) {
          daycat::Pipeline pipeline;
          pipeline.inputs = {input};
          if (hosts) pipeline.inputs.push_back("more/261221.txt");
          pipeline.mode = mode;
          pipeline.format.host = hosts;
          choice.apply(pipeline.selection);
          const Shown one = RunWith(pipeline, 1, 1 << 20);
          // Parts of a record or so, of a few records, and of many.
          for (const std::uint64_t part : {7u, 41u, 1000u}) {
            EXPECT_TRUE(RunWith(pipeline, 3, part) == one)
                << input << ", mode " << static_cast<int>(mode) << ", "
                << choice.what << ", parts of " << part
                << (hosts ? ", of two hosts" : "");
          }
        }
      }
    }
  }
}

TEST_F(DaycatPartsTest, AFileThatCannotBeReadIsSaidInItsPlace) {
  std::mt19937 random(7);
  WriteFile("261221.txt", Records(random, 50));
  WriteFile("261222.txt", Records(random, 50));
  daycat::Pipeline pipeline;
  pipeline.inputs = {"261221.txt", "missing.txt", "261222.txt"};
  pipeline.mode = daycat::Mode::kCsv;
  const Shown one = RunWith(pipeline, 1, 1 << 20);
  EXPECT_EQ(one.status, daycat::kTrouble);
  EXPECT_NE(one.err.find("daycat: missing.txt: "), std::string::npos);
  EXPECT_TRUE(RunWith(pipeline, 4, 64) == one);
}

// The cuts themselves: each part framed on its own, ended as a part ends,
// gives the entries of one read of the whole, on random streams of records
// and damage.
class SplitAtResyncPointsTest : public testing_support::ScratchDirTest {};

TEST_F(SplitAtResyncPointsTest, PartsFrameAsTheWholeFrames) {
  std::mt19937 random(35);
  for (int round = 0; round < 200; ++round) {
    const std::string bytes = Damaged(random, 1 + round % 30) + Lookalikes();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    struct Seen {
      day::EntryType type;
      std::uint64_t offset, length;
      bool operator==(const Seen& o) const {
        return type == o.type && offset == o.offset && length == o.length;
      }
    };
    std::vector<Seen> whole, parts;
    day::RecordScanner().Scan(data, bytes.size(), day::ScanEnd::kFinal,
                              [&whole](const day::Entry& e) {
                                whole.push_back({e.type, e.offset, e.length});
                              });
    testing_support::WriteFile("stream", bytes);
    day::Input in;
    ASSERT_TRUE(in.Open("stream").ok());
    std::vector<std::uint64_t> bounds;
    const std::uint64_t part = 1 + random() % 200;
    ASSERT_TRUE(day::SplitAtResyncPoints(in, bytes.size(), part, bounds).ok());
    ASSERT_GE(bounds.size(), 2u);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
      ASSERT_LT(bounds[i], bounds[i + 1]) << "parts of " << part;
      const bool last = i + 2 == bounds.size();
      day::RecordScanner(bounds[i]).Scan(
          data + bounds[i], bounds[i + 1] - bounds[i],
          last ? day::ScanEnd::kFinal : day::ScanEnd::kBeforeRecord,
          [&parts](const day::Entry& e) {
            parts.push_back({e.type, e.offset, e.length});
          });
    }
    ASSERT_TRUE(parts == whole) << "round " << round << ", parts of " << part;
  }
}

}  // namespace
