// SPDX-License-Identifier: MIT
// Many writers at once into one day file: several processes, each with
// several threads, mark and closing records mixed. Every record must land
// whole, exactly once, and in call order within its thread.
//
// DAYFILE_LOAD="PROCESSES,THREADS,RECORDS" (records per thread) runs it
// larger by hand; the default keeps it to well under a second.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "expected_records.h"
#include "library_loader.h"
#include "scratch_dir.h"

namespace {

using testing_support::k1970;

struct Load {
  int processes = 4;
  int threads = 8;
  int records = 1000;  // per thread
};

Load LoadFromEnvironment() {
  Load load;
  if (const char* text = std::getenv("DAYFILE_LOAD")) {
    if (std::sscanf(text, "%d,%d,%d", &load.processes, &load.threads,
                    &load.records) != 3 ||
        load.processes < 1 || load.threads < 1 || load.records < 1 ||
        load.threads > 255 || load.processes > 255) {
      ADD_FAILURE() << "DAYFILE_LOAD must be PROCESSES,THREADS,RECORDS";
    }
  }
  return load;
}

// Even sequence numbers write a mark record, odd ones a closing record; the
// values say who wrote it and when, so the reader can check every record.
void WriteRecords(int process, int thread, int records) {
  const auto mark = testing_support::LoadDaymark();
  const auto seal = testing_support::LoadDayseal();
  for (int seq = 0; seq < records; ++seq) {
    const double time_1904 = k1970 + seq;  // whole seconds: exact
    if (seq % 2 == 0) {
      const int flag = (seq / 2) % 4;
      mark(2026, 1, 5, time_1904, seq, flag == 0, flag == 1, flag == 2,
           flag == 3, process, thread, seq, ~seq);
    } else {
      seal(2026, 1, 5, time_1904, process, thread, seq, ~seq, process ^ thread);
    }
  }
}

std::int32_t Int32At(const std::string& bytes, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    v = (v << 8) |
        static_cast<std::uint8_t>(bytes[offset + static_cast<std::size_t>(i)]);
  }
  return static_cast<std::int32_t>(v);
}

std::int64_t Int64At(const std::string& bytes, std::size_t offset) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) {
    v = (v << 8) |
        static_cast<std::uint8_t>(bytes[offset + static_cast<std::size_t>(i)]);
  }
  return static_cast<std::int64_t>(v);
}

class LoadTest : public testing_support::ScratchDirTest {};

TEST_F(LoadTest, ProcessesAndThreadsNeverTearOrLoseARecord) {
  const Load load = LoadFromEnvironment();
  // Bind before forking, so every child inherits loaded libraries.
  testing_support::LoadDaymark();
  testing_support::LoadDayseal();

  std::vector<pid_t> children;
  for (int p = 0; p < load.processes; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::vector<std::thread> threads;
      for (int t = 0; t < load.threads; ++t) {
        threads.emplace_back(WriteRecords, p, t, load.records);
      }
      for (std::thread& thread : threads) thread.join();
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  const std::string file = testing_support::ReadFile("260105.txt");
  const std::size_t marks = static_cast<std::size_t>(load.records + 1) / 2;
  const std::size_t closings = static_cast<std::size_t>(load.records) / 2;
  const std::size_t writers = static_cast<std::size_t>(load.processes) *
                              static_cast<std::size_t>(load.threads);
  ASSERT_EQ(file.size(), writers * (marks * 35 + closings * 40));

  std::map<std::pair<int, int>, int> next_seq;  // per writer thread
  std::size_t offset = 0;
  while (offset < file.size()) {
    int process, thread, seq;
    if (file.compare(offset, 3, "BON") == 0) {
      ASSERT_EQ(file.compare(offset + 32, 3, "EON"), 0) << "at " << offset;
      seq = Int32At(file, offset + 3);
      const char kinds[] = {'A', 'B', 'M', 'T'};
      ASSERT_EQ(file[offset + 15], kinds[(seq / 2) % 4]);
      ASSERT_EQ(Int64At(file, offset + 7), seq * 1000LL);
      process = Int32At(file, offset + 16);
      thread = Int32At(file, offset + 20);
      ASSERT_EQ(Int32At(file, offset + 24), seq);
      ASSERT_EQ(Int32At(file, offset + 28), ~seq);
      offset += 35;
    } else {
      ASSERT_EQ(file.compare(offset, 6, "EOEBOT"), 0) << "at " << offset;
      ASSERT_EQ(file.compare(offset + 34, 6, "EOTEOF"), 0) << "at " << offset;
      process = Int32At(file, offset + 6);
      thread = Int32At(file, offset + 10);
      seq = Int32At(file, offset + 14);
      ASSERT_EQ(Int32At(file, offset + 18), ~seq);
      ASSERT_EQ(Int32At(file, offset + 22), process ^ thread);
      ASSERT_EQ(Int64At(file, offset + 26), seq * 1000LL);
      offset += 40;
    }
    int& expected = next_seq[{process, thread}];
    ASSERT_EQ(seq, expected) << "writer " << process << "/" << thread
                             << " out of order at offset " << offset;
    ++expected;
  }
  ASSERT_EQ(next_seq.size(), writers);
  for (const auto& entry : next_seq) EXPECT_EQ(entry.second, load.records);
}

}  // namespace
