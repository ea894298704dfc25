// SPDX-License-Identifier: MIT
// daycat on day files that a host is writing while they are read: checks
// that never take a record in flight for damage, and following a file or a
// folder as real writer processes append to it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "daycat_runner.h"
#include "expected_records.h"
#include "library_loader.h"
#include "scratch_dir.h"

namespace {

using testing_support::Daycat;
using testing_support::DaycatRun;
using testing_support::k1970;
using testing_support::RunningDaycat;

// A host process calling the libraries: `count` records (mark and closing
// mixed) into the day file of 2026-12-`day`, `pause` apart; count < 0 runs
// until killed.
pid_t StartWriter(int day, int count, std::chrono::microseconds pause) {
  const pid_t pid = fork();
  if (pid == 0) {
    const auto mark = testing_support::LoadDaymark();
    const auto seal = testing_support::LoadDayseal();
    for (int i = 0; count < 0 || i < count; ++i) {
      if (i % 4 == 3) {
        seal(2026, 12, day, k1970 + i, i, 2, 3, 4, 5);
      } else {
        mark(2026, 12, day, k1970 + i, i, 1, 0, 0, 0, i, 0, 0, 0);
      }
      if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
    _exit(0);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos;
       at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// Polls `done` until it holds, for up to 10 s; whether it did.
template <typename Done>
bool WaitUntil(Done done) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class DaycatLiveTest : public testing_support::ScratchDirTest {};

TEST_F(DaycatLiveTest, ChecksOfAFileBeingWrittenFindNoDamage) {
  const pid_t writer = StartWriter(22, -1, std::chrono::microseconds(0));
  // Let the file grow past a few pages before the checks start.
  while (testing_support::ReadFile("261222.txt").size() < 64 * 1024) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  int damaged = 0;
  std::string first_report;
  for (int run = 0; run < 300; ++run) {
    const DaycatRun check = Daycat({"--check", "261222.txt"});
    if (check.status != 0 || !check.err.empty()) {
      ++damaged;
      if (first_report.empty()) first_report = check.err;
    }
    // The file is cut back now and then so the checks stay quick.
    if (run % 50 == 49) truncate("261222.txt", 0);
  }
  kill(writer, SIGKILL);
  Wait(writer);
  EXPECT_EQ(damaged, 0) << first_report;
}

TEST_F(DaycatLiveTest, FollowShowsTheLastEntriesThenEachNewRecord) {
  ASSERT_EQ(Wait(StartWriter(22, 12, std::chrono::microseconds(0))), 0);
  RunningDaycat follow({"-f", "--json", "261222.txt"});
  // The last 10 of the 12 written so far.
  const std::string& start = follow.WaitForLines(10);
  EXPECT_EQ(Count(start, "\n"), 10u) << start;
  EXPECT_EQ(start.find("\"offset\":0,"), std::string::npos);

  // A second host appends, one record at a time; each is shown as it comes.
  const pid_t writer = StartWriter(22, 8, std::chrono::milliseconds(20));
  const std::string& all = follow.WaitForLines(18);
  EXPECT_EQ(Wait(writer), 0);
  EXPECT_EQ(Count(all, "\n"), 18u) << all;
  EXPECT_EQ(Count(all, "\"record\":\"closing\""), 3u + 2u) << all;
  EXPECT_EQ(follow.Stop(SIGTERM), 0);
  EXPECT_EQ(testing_support::ReadFile("daycat.err"), "");
}

TEST_F(DaycatLiveTest, FollowingAFolderMovesOnToTheNextDaysFile) {
  ASSERT_EQ(Wait(StartWriter(21, 3, std::chrono::microseconds(0))), 0);
  ASSERT_EQ(mkdir("notes", 0755), 0);  // not a day file: never followed
  RunningDaycat follow({"--follow", "--csv", "--no-header", "."});
  EXPECT_EQ(Count(follow.WaitForLines(3), "\n"), 3u);
  // Midnight: the host's next record goes to the next day's file.
  ASSERT_EQ(Wait(StartWriter(22, 5, std::chrono::milliseconds(5))), 0);
  const std::string& all = follow.WaitForLines(8);
  EXPECT_EQ(Count(all, "./261221.txt,"), 3u) << all;
  EXPECT_EQ(Count(all, "./261222.txt,"), 5u) << all;
  EXPECT_EQ(follow.Stop(SIGINT), 0);
}

TEST_F(DaycatLiveTest, AFollowedFileThatIsTruncatedOrDeletedIsSaidAndFollowed) {
  ASSERT_EQ(Wait(StartWriter(22, 4, std::chrono::microseconds(0))), 0);
  RunningDaycat follow({"-f", "--csv", "--no-header", "261222.txt"});
  EXPECT_EQ(Count(follow.WaitForLines(4), "\n"), 4u);
  // A truncated file is read again from its start: the host may write
  // straight after.
  ASSERT_EQ(truncate("261222.txt", 0), 0);
  ASSERT_EQ(Wait(StartWriter(22, 2, std::chrono::milliseconds(0))), 0);
  ASSERT_TRUE(follow.WaitForError("daycat: 261222.txt: file truncated"))
      << testing_support::ReadFile("daycat.err");
  EXPECT_EQ(Count(follow.WaitForLines(6), "\n"), 6u) << follow.text();
  ASSERT_EQ(unlink("261222.txt"), 0);
  ASSERT_TRUE(follow.WaitForError("daycat: 261222.txt: has been deleted"))
      << testing_support::ReadFile("daycat.err");
  // The host starts the file anew: following picks it up from its start.
  ASSERT_EQ(Wait(StartWriter(22, 3, std::chrono::milliseconds(0))), 0);
  EXPECT_EQ(Count(follow.WaitForLines(9), "\n"), 9u) << follow.text();
  EXPECT_EQ(follow.Stop(), 0);
}

TEST_F(DaycatLiveTest, FollowWithCheckReportsDamageButNeverARecordInFlight) {
  ASSERT_EQ(Wait(StartWriter(22, 2, std::chrono::microseconds(0))), 0);
  RunningDaycat follow({"-f", "--check", "261222.txt"});
  const std::string mark = testing_support::MarkBytes(1, 0, 'A', 0, 0, 0, 0);
  auto append = [](const std::string& bytes) {
    const int fd = open("261222.txt", O_WRONLY | O_APPEND);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
    close(fd);
  };
  append(mark.substr(0, 20));  // a record half written...
  // ...and read so, for nothing to say of it...
  ASSERT_TRUE(follow.WaitForRead("261222.txt", 2 * 35 + 20))
      << "daycat never read up to the end of the half record";
  append(mark.substr(20));  // ...until it is finished.
  append("junk" + mark);
  // What daycat says comes in the order of the file: once the damage after
  // it is said, anything said of the record in flight would be there too.
  const std::string damage = "261222.txt: offset 105: 4 unrecognised bytes\n";
  EXPECT_TRUE(follow.WaitForError(damage))
      << testing_support::ReadFile("daycat.err");
  EXPECT_EQ(follow.Stop(), 0);
  EXPECT_EQ(testing_support::ReadFile("daycat.err"), damage);
}

TEST_F(DaycatLiveTest, FollowRefusesWhatItCannotDo) {
  EXPECT_EQ(Daycat({"-f", "--summary", "a.txt"}).status, 2);
  const DaycatRun with_input = Daycat({"-f", "a.txt", "-"});
  EXPECT_EQ(with_input.status, 2);
  EXPECT_EQ(with_input.err,
            "daycat: --follow reads standard input alone\n"
            "Try 'daycat --help' for more information.\n");
  const DaycatRun missing = Daycat({"-f", "missing.txt"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "daycat: missing.txt: No such file or directory\n");
}

TEST_F(DaycatLiveTest, AStopEndsTheRunWhileItsOutputIsBlocked) {
  ASSERT_EQ(Wait(StartWriter(22, 1, std::chrono::microseconds(0))), 0);
  // Standard output is a pipe nobody reads: once it is full, every write
  // of daycat's waits.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t daycat = fork();
  if (daycat == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    execl(DAYCAT_PATH, DAYCAT_PATH, "-f", "261222.txt", nullptr);
    _exit(127);
  }
  // Its own end of the pipe kept here too shows when the pipe is full.
  // Once daycat has shown the record there it is following; the records
  // written after fill the pipe, and its writes wait. (A failed wait still
  // stops daycat below.)
  const bool following = WaitUntil([&fds] {
    int unread = 0;
    return ioctl(fds[0], FIONREAD, &unread) == 0 && unread > 0;
  });
  EXPECT_TRUE(following) << "daycat showed nothing of the file";
  EXPECT_EQ(Wait(StartWriter(22, 20000, std::chrono::microseconds(0))), 0);
  EXPECT_TRUE(following && WaitUntil([&fds] {
                pollfd out = {fds[1], POLLOUT, 0};
                return poll(&out, 1, 0) == 0;
              }))
      << "daycat never filled its output";
  close(fds[1]);
  int status = 0;
  ASSERT_EQ(waitpid(daycat, &status, WNOHANG), 0) << "daycat ended early";
  kill(daycat, SIGTERM);
  // A hung daycat is ended after a generous while, and the test fails.
  const bool ended =
      testing_support::EndsWithin(daycat, std::chrono::seconds(10), status);
  close(fds[0]);
  EXPECT_TRUE(ended)
      << "SIGTERM did not end daycat while its output was blocked";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// `count` mark records numbered from `first`, so that each run of them
// differs from any other.
std::string Marks(int first, int count) {
  std::string bytes;
  for (int i = first; i < first + count; ++i) {
    bytes += testing_support::MarkBytes(i, i, 'A', 0, 0, 0, 0);
  }
  return bytes;
}

void Append(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
  close(fd);
}

TEST_F(DaycatLiveTest, NoRecordWrittenAfterATruncationIsLost) {
  // (what happens to the followed file, how many records it then holds)
  const struct {
    const char* what;
    std::size_t records;
  } cases[] = {{"copied over by a larger file", 150},
               {"truncated and written at once", 5}};
  for (const auto& c : cases) {
    for (int run = 0; run < 5; ++run) {
      SCOPED_TRACE(std::string(c.what) + ", run " + std::to_string(run));
      unlink("261222.txt");
      Append("261222.txt", Marks(0, 100));
      RunningDaycat follow({"-f", "--csv", "--no-header", "261222.txt"});
      ASSERT_EQ(Count(follow.WaitForLines(10), "\n"), 10u);
      // As cp does: opened with O_TRUNC, then written, all without a pause.
      const std::string fresh = Marks(1000, static_cast<int>(c.records));
      const int fd = open("261222.txt", O_WRONLY | O_TRUNC);
      ASSERT_EQ(write(fd, fresh.data(), fresh.size()),
                static_cast<ssize_t>(fresh.size()));
      close(fd);
      const std::string& all = follow.WaitForLines(10 + c.records);
      EXPECT_EQ(Count(all, "\n"), 10 + c.records) << all;
      EXPECT_EQ(Count(all, ",mark,35,1000,"), 1u) << all;
      EXPECT_EQ(follow.Stop(), 0);
      EXPECT_NE(testing_support::ReadFile("daycat.err").find("file truncated"),
                std::string::npos);
    }
  }
}

TEST_F(DaycatLiveTest, AFifoIsFollowedAsAStream) {
  ASSERT_EQ(mkfifo("261222.txt", 0644), 0);
  RunningDaycat follow({"-f", "--csv", "--no-header", "261222.txt"});
  // A writer that keeps the FIFO open and splits a record over two writes.
  const int fd = open("261222.txt", O_WRONLY);
  ASSERT_GE(fd, 0);
  const std::string bytes = Marks(0, 3);
  ASSERT_EQ(write(fd, bytes.data(), 50), 50);
  EXPECT_EQ(Count(follow.WaitForLines(1), "\n"), 1u) << follow.text();
  ASSERT_EQ(write(fd, bytes.data() + 50, bytes.size() - 50),
            static_cast<ssize_t>(bytes.size() - 50));
  const std::string& all = follow.WaitForLines(3);
  close(fd);
  EXPECT_EQ(all,
            "261222.txt,0,mark,35,0,0,1970-01-01T00:00:00.000,A,0,0,0,0,\r\n"
            "261222.txt,35,mark,35,1,1,1970-01-01T00:00:00.001,A,0,0,0,0,\r\n"
            "261222.txt,70,mark,35,2,2,1970-01-01T00:00:00.002,A,0,0,0,0,\r\n");
  EXPECT_EQ(follow.Stop(), 0);
  EXPECT_EQ(testing_support::ReadFile("daycat.err"), "");
}

TEST_F(DaycatLiveTest, FollowingWatchesWhatIsReallyRead) {
  // A link to a file in another folder: its writes are seen.
  ASSERT_EQ(mkdir("elsewhere", 0755), 0);
  Append("elsewhere/261222.txt", Marks(0, 1));
  ASSERT_EQ(symlink("elsewhere/261222.txt", "link.txt"), 0);
  {
    RunningDaycat follow({"-f", "--csv", "--no-header", "link.txt"});
    ASSERT_EQ(Count(follow.WaitForLines(1), "\n"), 1u);
    Append("elsewhere/261222.txt", Marks(1, 2));
    EXPECT_EQ(Count(follow.WaitForLines(3), "\n"), 3u) << follow.text();
    EXPECT_EQ(follow.Stop(), 0);
  }
  // A followed folder renamed away and made again: the new one is followed.
  ASSERT_EQ(mkdir("days", 0755), 0);
  Append("days/261222.txt", Marks(0, 1));
  RunningDaycat follow({"-f", "--csv", "--no-header", "days"});
  ASSERT_EQ(Count(follow.WaitForLines(1), "\n"), 1u);
  ASSERT_EQ(rename("days", "days.old"), 0);
  ASSERT_EQ(mkdir("days", 0755), 0);
  Append("days/261223.txt", Marks(7, 2));
  const std::string& all = follow.WaitForLines(3);
  EXPECT_EQ(Count(all, "days/261223.txt,"), 2u) << all;
  EXPECT_EQ(follow.Stop(), 0);
}

TEST_F(DaycatLiveTest, AFolderIsNotTakenOverByNamesThatHoldNoRecords) {
  Append("261222.txt", Marks(0, 1));
  RunningDaycat follow({"-f", "--csv", "--no-header", "."});
  ASSERT_EQ(Count(follow.WaitForLines(1), "\n"), 1u);
  // Newer names, none of them a file with records in it.
  Append("991231.txt", "");
  ASSERT_EQ(mkfifo("991230.txt", 0644), 0);
  ASSERT_EQ(mkdir("991229.txt", 0755), 0);
  ASSERT_EQ(symlink("nowhere", "991228.txt"), 0);
  for (int i = 1; i <= 20; ++i) {
    Append("261222.txt", Marks(i, 1));
    Append("unrelated.log", "x");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::string& all = follow.WaitForLines(21);
  EXPECT_EQ(Count(all, "./261222.txt,"), 21u) << all;
  EXPECT_EQ(follow.Stop(), 0);
  EXPECT_EQ(testing_support::ReadFile("daycat.err"), "");
}

TEST_F(DaycatLiveTest, FollowingSeveralInputsShowsWhatEachIsAppendedOnce) {
  // Two hosts' folders, as a fleet keeps them: one followed as a folder,
  // the other by its file; and a third input that is missing.
  ASSERT_EQ(mkdir("h1", 0755), 0);
  ASSERT_EQ(mkdir("h2", 0755), 0);
  Append("h1/261221.txt", Marks(0, 3));
  Append("h1/261222.txt", Marks(10, 2));
  Append("h2/261222.txt", Marks(20, 1));
  RunningDaycat follow({"-f", "-n", "1", "--csv", "--no-header", "--host", "h1",
                        "missing", "h2/261222.txt"});
  ASSERT_EQ(follow.WaitForLines(2),
            "h1/261222.txt,h1,35,mark,35,11,11,1970-01-01T00:00:00.011,A,0,"
            "0,0,0,\r\n"
            "h2/261222.txt,h2,0,mark,35,20,20,1970-01-01T00:00:00.020,A,0,0,"
            "0,0,\r\n");
  // Both grow at once, h1 in both its days.
  constexpr int kEach = 20;
  for (int i = 0; i < kEach; ++i) {
    Append(i % 2 ? "h1/261221.txt" : "h1/261222.txt", Marks(1000 + i, 1));
    Append("h2/261222.txt", Marks(2000 + i, 1));
  }
  EXPECT_EQ(Count(follow.WaitForLines(2 + 2 * kEach), "\n"), 2u + 2 * kEach);
  // The missing one, once it comes, is read from its start.
  Append("missing", Marks(3000, 2));
  EXPECT_EQ(Count(follow.WaitForLines(4 + 2 * kEach), "\n"), 4u + 2 * kEach);
  EXPECT_EQ(follow.Stop(), 2);  // it was said missing: the run had trouble
  const std::string& all = follow.text();
  EXPECT_EQ(Count(all, "\n"), 4u + 2 * kEach) << all;
  EXPECT_EQ(Count(all, "missing,"), 2u) << all;
  EXPECT_EQ(Count(all, ",mark,35,3000,"), 1u) << all;
  EXPECT_EQ(Count(all, ",mark,35,3001,"), 1u) << all;
  EXPECT_EQ(Count(all, "h1/261221.txt,h1,"), 10u) << all;
  EXPECT_EQ(Count(all, "h1/261222.txt,h1,"), 11u) << all;
  EXPECT_EQ(Count(all, "h2/261222.txt,h2,"), 21u) << all;
  for (int i = 0; i < kEach; ++i) {
    for (const int number : {1000 + i, 2000 + i}) {
      EXPECT_EQ(Count(all, ",mark,35," + std::to_string(number) + ","), 1u)
          << number << "\n"
          << all;
    }
  }
  EXPECT_EQ(testing_support::ReadFile("daycat.err"),
            "daycat: missing: No such file or directory\n");

  // The table names each file with its host, the inputs being of two.
  RunningDaycat table({"-f", "-n", "1", "h1", "h2/261222.txt"});
  const std::string& shown = table.WaitForLines(7);
  EXPECT_EQ(Count(shown, "h1/261222.txt (host h1)\n"), 1u) << shown;
  EXPECT_EQ(Count(shown, "h2/261222.txt (host h2)\n"), 1u) << shown;
  EXPECT_EQ(table.Stop(), 0);
}

TEST_F(DaycatLiveTest, FollowingAFolderShowsRecordsAppendedToAnyOfItsFiles) {
  // Five days of a host; more files than following keeps open at once.
  for (int day = 18; day <= 22; ++day) {
    Append("2612" + std::to_string(day) + ".txt", Marks(0, 1));
  }
  RunningDaycat follow({"-f", "--csv", "--no-header", "."});
  // The newest file's last entries only.
  ASSERT_EQ(Count(follow.WaitForLines(1), "\n"), 1u);
  // Late records to every day at once, each file growing between the
  // others' records.
  std::vector<pid_t> writers;
  for (int day = 18; day <= 22; ++day) {
    writers.push_back(StartWriter(day, 10, std::chrono::milliseconds(3)));
  }
  for (pid_t writer : writers) EXPECT_EQ(Wait(writer), 0);
  const std::string& all = follow.WaitForLines(51);
  EXPECT_EQ(Count(all, "\n"), 51u) << all;
  for (int day = 18; day <= 22; ++day) {
    EXPECT_EQ(Count(all, "./2612" + std::to_string(day) + ".txt,"),
              day == 22 ? 11u : 10u)
        << day << "\n"
        << all;
  }
  // An old day's file cut back and written again is read from its start.
  ASSERT_EQ(truncate("261218.txt", 0), 0);
  ASSERT_EQ(Wait(StartWriter(18, 2, std::chrono::milliseconds(0))), 0);
  ASSERT_TRUE(follow.WaitForError("daycat: ./261218.txt: file truncated"))
      << testing_support::ReadFile("daycat.err");
  EXPECT_EQ(Count(follow.WaitForLines(53), "\n"), 53u) << follow.text();
  EXPECT_EQ(follow.Stop(), 0);
}

TEST_F(DaycatLiveTest, AFollowedFoldersLinkedDayFilesAreFollowedWhereTheyLie) {
  // (the followed folder, where its day file's link leads from there, and
  // whether anything is there before following begins)
  const struct {
    const char* folder;
    const char* target;
    bool there;
  } cases[] = {{"D", "../E/261220.txt", true},
               {"F", "../G/sub/records", true},
               {"H", "../I/261220.txt", false}};
  for (const char* where : {"E", "G", "G/sub", "I"}) {
    ASSERT_EQ(mkdir(where, 0755), 0);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string folder = c.folder, lies = folder + "/" + c.target;
    const std::string link = folder + "/261220.txt";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // The day before, a file of the folder's own: without the link's, its
    // last entry is the sign that following has begun.
    Append(folder + "/261219.txt", Marks(900, 1));
    if (c.there) Append(lies, Marks(0, 1));
    ASSERT_EQ(symlink(c.target, link.c_str()), 0);
    RunningDaycat follow({"-f", "--csv", "--no-header", folder});
    ASSERT_EQ(Count(follow.WaitForLines(1), "\n"), 1u) << follow.text();
    // Written where the file lies: nothing of it reaches the folder. A file
    // that comes is read from its start.
    for (int i = c.there ? 1 : 0; i <= 500; i += 20) {
      Append(lies, Marks(i, std::min(20, 501 - i)));
    }
    Append(lies, Marks(501, 1));  // the last: everything before it is shown
    const std::size_t lines = c.there ? 502 : 503;
    const std::string& all = follow.WaitForLines(lines);
    EXPECT_EQ(Count(all, "\n"), lines) << all;
    EXPECT_EQ(Count(all, link + ","), 502u) << all;
    for (int i = 0; i <= 501; ++i) {
      ASSERT_EQ(Count(all, ",mark,35," + std::to_string(i) + ","), 1u)
          << i << "\n"
          << all;
    }
    // Another file put in its place there, as a rename over it does.
    Append(lies + ".new", Marks(1000, 3));
    ASSERT_EQ(rename((lies + ".new").c_str(), lies.c_str()), 0);
    const std::string& after = follow.WaitForLines(lines + 3);
    EXPECT_EQ(Count(after, "\n"), lines + 3) << after;
    EXPECT_EQ(Count(after, ",mark,35,1002,"), 1u) << after;
    EXPECT_EQ(follow.Stop(), 0);
    EXPECT_EQ(testing_support::ReadFile("daycat.err"),
              "daycat: " + link +
                  ": has been deleted or replaced; following goes on\n");
  }
}

TEST_F(DaycatLiveTest,
       AFollowedFileThatCannotBeReadFailsTheRunAndIsReadOnLater) {
#ifndef FAILING_PREAD_PATH
  GTEST_SKIP() << "needs a library preloaded into daycat";
#else
  Append("261222.txt", Marks(0, 3));
  setenv("LD_PRELOAD", FAILING_PREAD_PATH, 1);
  RunningDaycat follow({"-f", "--csv", "--no-header", "261222.txt"});
  unsetenv("LD_PRELOAD");
  ASSERT_EQ(Count(follow.WaitForLines(3), "\n"), 3u);
  // The bytes before where reading stood cannot be read: that is no sign
  // of a truncation.
  Append("pread.fails", "");
  Append("261222.txt", Marks(3, 1));
  ASSERT_TRUE(follow.WaitForError("daycat: 261222.txt: Input/output error\n"))
      << testing_support::ReadFile("daycat.err");
  ASSERT_EQ(unlink("pread.fails"), 0);
  Append("261222.txt", Marks(4, 1));
  const std::string& all = follow.WaitForLines(5);
  EXPECT_EQ(Count(all, "\n"), 5u) << all;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Count(all, ",mark,35," + std::to_string(i) + ","), 1u) << all;
  }
  EXPECT_EQ(follow.Stop(), 2);
  EXPECT_EQ(testing_support::ReadFile("daycat.err"),
            "daycat: 261222.txt: Input/output error\n");
#endif
}

}  // namespace
