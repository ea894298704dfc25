// SPDX-License-Identifier: MIT
// The Python package's rows read on several threads, each file cut into
// parts, are byte for byte the rows one thread reads: order, `file` index
// and damage, wherever parts of a few bytes put the cuts.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "expected_records.h"
#include "python/read_files.h"
#include "scratch_dir.h"

namespace {

using dayfile_python::Failure;
using dayfile_python::ReadFiles;
using dayfile_python::RowSink;
using testing_support::ClosingBytes;
using testing_support::MarkBytes;
using testing_support::WriteFile;

constexpr std::int64_t kDay = 1797897600000;  // 2026-12-22T00:00:00.000

// Records with damage between them: runs of zeros longer than a part, torn
// records, tags inside other bytes, and a mark whose values spell a tag.
std::string Damaged(std::mt19937& random, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    const auto value = static_cast<std::int32_t>(random());
    if (random() % 6 == 0) {
      bytes += ClosingBytes(value, -i, 3, 4, 5, kDay + i * 1000);
    } else {
      std::string mark = MarkBytes(i, kDay + i * 1000, "ABMTX"[random() % 5],
                                   value, i, -value, 4);
      if (random() % 9 == 0) mark.replace(16, 3, "BON");
      bytes += mark;
    }
    switch (random() % 7) {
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
        bytes += "EOEBON";
        break;
      default:
        break;
    }
  }
  return bytes;
}

// Ages a file, so that a torn record at its end is not waited for.
void Age(const std::string& path) {
  const struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimes(path.c_str(), old), 0);
}

struct Read {
  std::string marks, closings, damage;
  std::optional<Failure> failure;
};

template <typename Row>
std::string BytesOf(const dayfile_python::Rows<Row>& rows) {
  return std::string(reinterpret_cast<const char*>(rows.data()),
                     rows.size() * sizeof(Row));
}

Read ReadWith(const std::vector<std::string>& paths,
              const day::Selection& selection, unsigned threads,
              std::uint64_t part_bytes) {
  RowSink rows;
  Read read;
  read.failure = ReadFiles(
      paths, selection, threads, [] { return false; }, rows, part_bytes);
  read.marks = BytesOf(rows.marks);
  read.closings = BytesOf(rows.closings);
  read.damage = BytesOf(rows.damage);
  return read;
}

class DayfilePartsTest : public testing_support::ScratchDirTest {};

TEST_F(DayfilePartsTest, PartsOnThreadsGiveTheRowsOfOneThread) {
  std::mt19937 random(2612);
  WriteFile("a.txt", Damaged(random, 300));
  WriteFile("empty.txt", "");
  WriteFile("torn.txt", Damaged(random, 40) +
                            MarkBytes(1, kDay, 'T', 0, 0, 0, 0).substr(0, 30));
  WriteFile("zeros.txt", std::string(5000, '\0') + Damaged(random, 20));
  for (const char* name : {"a.txt", "empty.txt", "torn.txt", "zeros.txt"}) {
    Age(name);
  }
  day::Selection window;
  window.SetSince(kDay + 20000);
  window.SetUntil(kDay + 90000);
  // Around the damage, whose records lie in the first seconds: the record
  // after a run may lie in the next part.
  day::Selection near_damage;
  near_damage.SetSince(kDay + 1000);
  near_damage.SetUntil(kDay + 2000);
  constexpr std::uint64_t kWhole = 1u << 20;
  ASSERT_GT(ReadWith({"a.txt"}, day::Selection(), 1, kWhole).damage.size(),
            40 * sizeof(dayfile_python::DamageRow));
  const std::vector<std::vector<std::string>> inputs = {
      {"a.txt"},
      {"torn.txt"},
      {"zeros.txt", "a.txt", "empty.txt", "torn.txt", "a.txt"},
  };
  for (const auto& paths : inputs) {
    for (const day::Selection& selection :
         {day::Selection(), window, near_damage}) {
      const Read one = ReadWith(paths, selection, 1, kWhole);
      ASSERT_FALSE(one.failure);
      // Parts of a few bytes, of a record or so, of many records, and a
      // part for each file.
      for (const std::uint64_t part :
           {std::uint64_t{3}, std::uint64_t{41}, std::uint64_t{1000}, kWhole}) {
        for (const unsigned threads : {2u, 5u}) {
          const Read parts = ReadWith(paths, selection, threads, part);
          const std::string what = paths[0] + " and on, parts of " +
                                   std::to_string(part) + ", " +
                                   std::to_string(threads) + " threads";
          EXPECT_FALSE(parts.failure) << what;
          EXPECT_TRUE(parts.marks == one.marks) << what;
          EXPECT_TRUE(parts.closings == one.closings) << what;
          EXPECT_TRUE(parts.damage == one.damage) << what;
        }
      }
    }
  }
}

TEST_F(DayfilePartsTest, TheFirstFileThatFailsIsTheOneSaid) {
  std::mt19937 random(7);
  WriteFile("a.txt", Damaged(random, 200));
  const std::vector<std::string> paths = {"a.txt", "missing.txt", "a.txt",
                                          "gone.txt"};
  for (const unsigned threads : {1u, 4u}) {
    const Read read = ReadWith(paths, day::Selection(), threads, 64);
    ASSERT_TRUE(read.failure) << threads << " threads";
    EXPECT_EQ(read.failure->why, Failure::Why::kStatus);
    EXPECT_EQ(read.failure->file, 1u);
    EXPECT_EQ(read.failure->status.code(), ENOENT);
  }
}

}  // namespace
