// SPDX-License-Identifier: MIT
// What the SQLite extension learns of a file and keeps: where an ascending
// file's window starts, and whether the bytes it relies on are still there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "format/records.h"
#include "reader/reader.h"
#include "scratch_dir.h"
#include "sqlite/file_index.h"

namespace {

using testing_support::WriteFile;

// `count` marks, their times from `first` on, a millisecond apart.
std::string Marks(int count, std::int64_t first) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    day::MarkRecordBytes record;
    day::EncodeMarkRecord({i, first + i, 'A', {0, 0, 0, 0}}, record);
    bytes.append(record.begin(), record.end());
  }
  return bytes;
}

class FileIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::TempDir() + "file_index_" +
           testing::UnitTest::GetInstance()->current_test_info()->name();
    testing_support::fs::remove_all(dir_);
    testing_support::fs::create_directories(dir_);
    path_ = dir_ + "/d.txt";
  }
  void TearDown() override { testing_support::fs::remove_all(dir_); }

  std::string dir_;
  std::string path_;
};

TEST_F(FileIndexTest, StartsAnAscendingFileWhereItsWindowBegins) {
  constexpr int kCount = 10000;  // several points apart
  WriteFile(path_, Marks(kCount, 1000));
  daysql::FileIndex index;
  day::Reader reader;
  ASSERT_TRUE(reader.Open(path_).ok());
  const daysql::FileFacts* facts = nullptr;
  ASSERT_TRUE(index.FactsOf(path_, reader, 0, nullptr, facts).ok());
  ASSERT_GT(facts->points.size(), 3u);
  EXPECT_TRUE(facts->times.ascending);
  EXPECT_EQ(facts->times.lowest, 1000);
  EXPECT_EQ(facts->times.highest, 1000 + kCount - 1);
  const std::uint64_t size = day::kMarkRecordSize;
  for (const std::int64_t since : {0, 1000, 5000, 1000 + kCount - 1, 99999}) {
    SCOPED_TRACE(since);
    const std::uint64_t start = facts->StartFor(since);
    EXPECT_EQ(start % size, 0u);
    // Every record before the start is earlier, and no more than a
    // point's worth are read before the window (or the last record).
    const std::int64_t first_read =
        1000 + static_cast<std::int64_t>(start / size);
    const std::int64_t wanted = std::min<std::int64_t>(
        std::max<std::int64_t>(since, 1000), 1000 + kCount - 1);
    EXPECT_LE(first_read, wanted);
    EXPECT_LE(wanted - first_read,
              static_cast<std::int64_t>(daysql::FileIndex::kPointEvery / size));
  }
  // Asked again of the same file, the facts are those kept.
  const daysql::FileFacts* again = nullptr;
  ASSERT_TRUE(index.FactsOf(path_, reader, 5000, nullptr, again).ok());
  EXPECT_EQ(again, facts);
}

TEST_F(FileIndexTest, FactsHoldOnlyWhileTheBytesTheyRelyOnStay) {
  constexpr int kCount = 10000;
  const std::string first = Marks(kCount, 1000);
  WriteFile(path_, first);
  daysql::FileIndex index;
  day::Reader reader;
  ASSERT_TRUE(reader.Open(path_).ok());
  const daysql::FileFacts* facts = nullptr;
  ASSERT_TRUE(index.FactsOf(path_, reader, 0, nullptr, facts).ok());
  const daysql::FileFacts kept = *facts;
  EXPECT_TRUE(kept.StillHolds(reader, 5000));
  // Rewritten in place with the same size, as a copy that keeps the times
  // would: the window's start and the last times moved.
  WriteFile(path_, Marks(kCount, 50000));
  ASSERT_TRUE(reader.Open(path_).ok());
  EXPECT_FALSE(kept.StillHolds(reader, 5000));
  EXPECT_FALSE(kept.StillHolds(reader, 0));
  WriteFile(path_, first);
  ASSERT_TRUE(reader.Open(path_).ok());
  EXPECT_TRUE(kept.StillHolds(reader, 5000));
  // A file that changed is learnt afresh.
  WriteFile(path_, Marks(kCount, 50000));
  ASSERT_TRUE(reader.Open(path_).ok());
  ASSERT_TRUE(index.FactsOf(path_, reader, 0, nullptr, facts).ok());
  EXPECT_EQ(facts->times.lowest, 50000);
}

TEST_F(FileIndexTest, AScanAskedToStopEndsWithEintr) {
  WriteFile(path_, Marks(20000, 0));
  daysql::FileIndex index;
  day::Reader reader;
  ASSERT_TRUE(reader.Open(path_).ok());
  const daysql::FileFacts* facts = nullptr;
  const day::Status status = index.FactsOf(
      path_, reader, 0, [] { return true; }, facts);
  EXPECT_EQ(status.code(), EINTR);
  EXPECT_EQ(facts, nullptr);
  // Nothing half learnt is kept.
  ASSERT_TRUE(index.FactsOf(path_, reader, 0, nullptr, facts).ok());
  EXPECT_EQ(facts->times.highest, 19999);
}

}  // namespace
