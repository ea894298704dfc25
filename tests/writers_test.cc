// SPDX-License-Identifier: MIT
// Both writers as a host sees them: loaded at run time, bound by decorated
// name, and judged by the bytes of the day file they leave behind.
#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "expected_records.h"
#include "library_loader.h"
#include "scratch_dir.h"

using namespace std::string_literals;

namespace {

using testing_support::ClosingBytes;
using testing_support::k1970;
using testing_support::ListDir;
using testing_support::LoadDaymark;
using testing_support::LoadDayseal;
using testing_support::MarkBytes;
using testing_support::ReadFile;
using testing_support::WriteFile;
namespace fs = std::filesystem;

// Calls both writers with known dates, times and values and compares the day file byte for byte
// with records built by MarkBytes and ClosingBytes. The first tests walk tables of payloads and
// grow an expected string alongside the file. The later suites take one fixed payload per writer
// from kWriters, and SituationTest crosses these with kSituations: arrange prepares the directory,
// the writer is called, verify checks the outcome and undoes what would outlast the test. Since
// arrange and verify are plain function pointers, they share state through variables at namespace
// scope.
constexpr std::int32_t kYear = 2026, kMonth = 1, kDay = 5;
constexpr char kName[] = "260105.txt";
// Expected time field when the input is NaN or infinite: the lowest 64-bit value stands in for a
// time that has no millisecond count.
constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();
constexpr std::int32_t kLineEnds = 0x0a0d0a0d;  // bytes 13 10 13 10 on disk

class WritersTest : public testing_support::ScratchDirTest {};

// The fields up to values are arguments of the call; time_ms and kind are what the record must
// then contain.
struct MarkCase {
  const char* what;
  double time_1904;
  std::int32_t number;
  std::uint16_t flags[4];  // a, b, m, t
  std::int32_t values[4];
  std::int64_t time_ms;
  char kind;
};

TEST_F(WritersTest, DaymarkAppendsExactlyOneMarkRecordPerCall) {
  // Kind is a letter only when exactly one flag equals 1; other nonzero values count as unset. So
  // {2, 1, 0, 0} gives 'B', while {0, 2, 0, 0} and {1, 0, 1, 0} both give 'X'. Times become signed
  // milliseconds from k1970: k1970 - 0.25 gives -250, and half a millisecond before k1970 must
  // give 0, not -1.
  const MarkCase cases[] = {
      {"only a set", k1970, 1, {1, 0, 0, 0}, {10, 20, 30, 40}, 0, 'A'},
      {"only b set", k1970 + 0.25, 2, {0, 1, 0, 0}, {0, 0, 0, 0}, 250, 'B'},
      {"only m set", k1970 - 0.25, 3, {0, 0, 1, 0}, {0, 0, 0, 0}, -250, 'M'},
      {"only t set", k1970 - 0.0005, 4, {0, 0, 0, 1}, {0, 0, 0, 0}, 0, 'T'},
      {"none set", k1970 + 1, 5, {0, 0, 0, 0}, {0, 0, 0, 0}, 1000, 'X'},
      {"a and m set", k1970, 6, {1, 0, 1, 0}, {0, 0, 0, 0}, 0, 'X'},
      {"all set", k1970, 7, {1, 1, 1, 1}, {0, 0, 0, 0}, 0, 'X'},
      {"2 is not set", k1970, 8, {0, 2, 0, 0}, {0, 0, 0, 0}, 0, 'X'},
      {"b set beside a 2", k1970, 9, {2, 1, 0, 0}, {0, 0, 0, 0}, 0, 'B'},
      {"65535 is not set", k1970, 10, {65535, 0, 0, 0}, {0, 0, 0, 0}, 0, 'X'},
      {"t set beside 65535", k1970, 11, {0, 0, 65535, 1}, {0, 0, 0, 0}, 0, 'T'},
      {"line-end bytes and extremes stored unchanged",
       k1970,
       kLineEnds,
       {1, 0, 0, 0},
       {kLineEnds, -1, INT32_MIN, INT32_MAX},
       0,
       'A'},
      {"negative number", k1970, -2, {0, 0, 0, 0}, {-10, 0, 0, 0}, 0, 'X'},
      {"NaN time", std::nan(""), 12, {0, 0, 0, 0}, {0, 0, 0, 0}, kNoTime, 'X'},
      {"infinite time",
       -std::numeric_limits<double>::infinity(),
       13,
       {0, 0, 0, 0},
       {0, 0, 0, 0},
       kNoTime,
       'X'},
  };
  // Grows by one record per case, because all cases append to the same day file. A mismatch would
  // carry over into each later comparison, hence the ASSERT that stops at the first.
  std::string expected;
  for (const MarkCase& c : cases) {
    LoadDaymark()(kYear, kMonth, kDay, c.time_1904, c.number, c.flags[0],
                  c.flags[1], c.flags[2], c.flags[3], c.values[0], c.values[1],
                  c.values[2], c.values[3]);
    expected += MarkBytes(c.number, c.time_ms, c.kind, c.values[0], c.values[1],
                          c.values[2], c.values[3]);
    // Whole file each time: records land back to back, nothing between.
    ASSERT_EQ(ReadFile(kName), expected) << c.what;
  }
}

struct ClosingCase {
  const char* what;
  double time_1904;
  std::int32_t values[5];
  std::int64_t time_ms;
};

TEST_F(WritersTest, DaysealAppendsExactlyOneClosingRecordPerCall) {
  // Time 0.0 is 2082844800 seconds before k1970, so its record holds -2082844800000 ms, a value
  // that needs more than 32 bits.
  const ClosingCase cases[] = {
      {"values before the time", k1970 + 2.5, {1, 2, 3, 4, 5}, 2500},
      {"negative values as two's complement",
       k1970 - 0.25,
       {-1, -2, INT32_MIN, -256, -65536},
       -250},
      {"line-end bytes stored unchanged", k1970, {kLineEnds, 10, 13, 0, 0}, 0},
      {"largest values",
       0.0,
       {INT32_MAX, INT32_MAX, 0, 0, INT32_MAX},
       -2082844800000},
      {"NaN time", std::nan(""), {0, 0, 0, 0, 0}, kNoTime},
  };
  std::string expected;
  for (const ClosingCase& c : cases) {
    // The writer takes the time before the five values, but ClosingBytes takes it last; swapping
    // either order would compare the wrong fields.
    LoadDayseal()(kYear, kMonth, kDay, c.time_1904, c.values[0], c.values[1],
                  c.values[2], c.values[3], c.values[4]);
    expected += ClosingBytes(c.values[0], c.values[1], c.values[2], c.values[3],
                             c.values[4], c.time_ms);
    ASSERT_EQ(ReadFile(kName), expected) << c.what;
  }
}

TEST_F(WritersTest, BothWritersExtendOneFileInCallOrderAfterForeignContent) {
  // Anything already there stays, even what looks like a torn record.
  std::string expected = "foreign\r\n\n\0BON\x01\x02"s;
  // The s suffix on the literal keeps the embedded zero byte and what follows, 16 bytes in all; a
  // plain C string would end after the first 10.
  WriteFile(kName, expected);
  const auto mark = LoadDaymark();
  const auto seal = LoadDayseal();

  mark(kYear, kMonth, kDay, k1970 + 1, 1, 1, 0, 0, 0, 1, 2, 3, 4);
  expected += MarkBytes(1, 1000, 'A', 1, 2, 3, 4);
  seal(kYear, kMonth, kDay, k1970 + 2, 5, 6, 7, 8, 9);
  expected += ClosingBytes(5, 6, 7, 8, 9, 2000);
  // A closing record does not end the file's life.
  mark(kYear, kMonth, kDay, k1970 + 3, 2, 0, 0, 0, 1, 0, 0, 0, 0);
  expected += MarkBytes(2, 3000, 'T', 0, 0, 0, 0);
  seal(kYear, kMonth, kDay, k1970 + 4, 0, 0, 0, 0, 0);
  expected += ClosingBytes(0, 0, 0, 0, 0, 4000);
  // Another date goes to its own file.
  mark(kYear, kMonth, kDay + 1, k1970, 3, 0, 0, 0, 0, 0, 0, 0, 0);

  EXPECT_EQ(ReadFile(kName), expected);
  EXPECT_EQ(ReadFile("260106.txt"), MarkBytes(3, 0, 'X', 0, 0, 0, 0));
  // The exact listing also proves that neither writer left a temporary or lock file beside the two
  // day files.
  EXPECT_EQ(ListDir("."),
            (std::vector<std::string>{"260105.txt", "260106.txt"}));
}

// --- One table of situations, run against both writers ---------------------

// A writer with a fixed payload, so that situations can be shared.
struct Writer {
  const char* name;
  // Takes only the date, since that is all a situation varies. A plain function pointer suffices
  // because the lambdas in kWriters capture nothing.
  void (*call)(std::int32_t year, std::int32_t month, std::int32_t day);
  std::string expected;  // what one call appends
};

const Writer kWriters[] = {
    {"Daymark",
     [](std::int32_t y, std::int32_t m, std::int32_t d) {
       // Only the last of the four flags is 1, so the kind is 'T', and 1.5 seconds after k1970
       // becomes 1500 ms in the expected record.
       LoadDaymark()(y, m, d, k1970 + 1.5, 7, 0, 0, 0, 1, 1, 2, 3, 4);
     },
     MarkBytes(7, 1500, 'T', 1, 2, 3, 4)},
    {"Dayseal",
     [](std::int32_t y, std::int32_t m, std::int32_t d) {
       LoadDayseal()(y, m, d, k1970 + 1.5, 1, 2, 3, 4, 5);
     },
     ClosingBytes(1, 2, 3, 4, 5, 1500)},
};

// How the working directory looks before a call, and what must hold after.
struct Situation {
  // Becomes part of the test name, so it must be unique in the table and use only letters, digits
  // and underscores.
  const char* name;
  std::int32_t year, month, day;
  // Runs with the scratch directory as working directory, so relative names such as kName land
  // there.
  void (*arrange)(const std::string& scratch);
  // Besides checking, it must release whatever arrange took (handle, descriptor limit, alarm, FIFO
  // ends), or later calls in the same process would run under those conditions.
  void (*verify)(const std::string& scratch, const Writer& writer);
};

void Nothing(const std::string&) {}

// Lists the directory by its path instead of ".", which keeps it usable when the working directory
// itself has been removed.
void ScratchIsEmpty(const std::string& scratch, const Writer&) {
  EXPECT_EQ(ListDir(scratch), std::vector<std::string>{});
}

void DayFileHoldsOneRecord(const std::string&, const Writer& w) {
  EXPECT_EQ(ReadFile(kName), w.expected);
}

#if defined(_WIN32)
// Another process's handle on the day file, held across the call.
HANDLE other_handle = INVALID_HANDLE_VALUE;

// OPEN_ALWAYS creates the file if it is missing, so the day file exists, empty, before the writer
// is called.
void HoldDayFile(DWORD access, DWORD share) {
  other_handle = CreateFileA(kName, access, share, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other_handle, INVALID_HANDLE_VALUE) << GetLastError();
}

void ReleaseDayFile() {
  CloseHandle(other_handle);
  other_handle = INVALID_HANDLE_VALUE;
}
#else
// Written by the arrange step that lowers the limit and read by its verify step, which puts it
// back.
struct rlimit saved_fd_limit;

// A FIFO at the day-file name. The call must never wait on it: should it,
// the alarm ends the test binary instead of hanging it.
int fifo_reader = -1, fifo_writer = -1;
// Number of filler bytes the FIFO took; the fifo_full check expects exactly that many 'z' bytes
// and nothing after them.
std::size_t fifo_filled = 0;

// A full FIFO also needs with_reader: opening the write end with O_NONBLOCK fails with ENXIO while
// nobody has the read end open.
void MakeFifo(bool with_reader, bool full) {
  ASSERT_EQ(mkfifo(kName, 0644), 0);
  if (with_reader) {
    fifo_reader = open(kName, O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo_reader, 0);
  }
  if (full) {
    fifo_writer = open(kName, O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fifo_writer, 0);
    const std::string filler(4096, 'z');
    fifo_filled = 0;
    ssize_t n;
    // Whole blocks go in until the non-blocking write fails; the single-byte loop after it then
    // uses up any room too small for a block. Without that, a short record might still fit and the
    // FIFO would not count as full.
    while ((n = write(fifo_writer, filler.data(), filler.size())) > 0) {
      fifo_filled += static_cast<std::size_t>(n);
    }
    while ((n = write(fifo_writer, filler.data(), 1)) > 0) ++fifo_filled;
  }
  alarm(10);
}

// Everything the FIFO holds now; closes both ends.
std::string DrainFifo() {
  alarm(0);
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  // Ends with 0 when no write end is open, or with an EAGAIN error when fifo_writer still is. The
  // read end was opened with O_NONBLOCK, so neither case waits.
  while ((n = read(fifo_reader, buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  if (fifo_reader >= 0) close(fifo_reader);
  if (fifo_writer >= 0) close(fifo_writer);
  // Back to -1 so that a later DrainFifo in this process cannot close a descriptor number that has
  // since been reused.
  fifo_reader = fifo_writer = -1;
  return bytes;
}
#endif

const Situation kSituations[] = {
    {"ordinary", kYear, kMonth, kDay, Nothing, DayFileHoldsOneRecord},
    {"name_taken_by_directory", kYear, kMonth, kDay,
     [](const std::string&) { ASSERT_TRUE(fs::create_directory(kName)); },
     [](const std::string&, const Writer&) {
       // The directory that holds the name must survive, and nothing may be written inside it or
       // beside it.
       EXPECT_EQ(ListDir("."), std::vector<std::string>{kName});
       EXPECT_EQ(ListDir(kName), std::vector<std::string>{});
     }},
    {"year_negative", -1, kMonth, kDay, Nothing, ScratchIsEmpty},
    {"year_lowest", INT32_MIN, kMonth, kDay, Nothing, ScratchIsEmpty},
    {"month_negative", kYear, -1, kDay, Nothing, ScratchIsEmpty},
    {"month_100", kYear, 100, kDay, Nothing, ScratchIsEmpty},
    {"day_negative", kYear, kMonth, -1, Nothing, ScratchIsEmpty},
    {"day_100", kYear, kMonth, 100, Nothing, ScratchIsEmpty},
#if defined(_WIN32)
    {"held_by_a_handle_that_shares_nothing", kYear, kMonth, kDay,
     [](const std::string&) { HoldDayFile(GENERIC_READ | GENERIC_WRITE, 0); },
     [](const std::string&, const Writer&) {
       // The handle shares nothing, so it has to be closed before the test can open the file to
       // read it.
       ReleaseDayFile();
       EXPECT_EQ(ReadFile(kName), "");
     }},
    {"held_by_a_handle_that_shares_reading_and_writing", kYear, kMonth, kDay,
     [](const std::string&) {
       // The writer asks for append access, which FILE_SHARE_WRITE permits, so the record must
       // arrive even though this handle is still open.
       HoldDayFile(GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
     },
     [](const std::string& scratch, const Writer& w) {
       ReleaseDayFile();
       DayFileHoldsOneRecord(scratch, w);
     }},
#else
    {"day_file_links_to_dev_full", kYear, kMonth, kDay,
     [](const std::string&) { ASSERT_EQ(symlink("/dev/full", kName), 0); },
     [](const std::string&, const Writer&) {
       // readlink adds no terminating zero. The zeroed array and the size less one guarantee one
       // for the string comparison.
       char target[64] = {};
       ASSERT_GT(readlink(kName, target, sizeof target - 1), 0);
       EXPECT_STREQ(target, "/dev/full");
       EXPECT_EQ(ListDir("."), std::vector<std::string>{kName});
     }},
    {"working_directory_removed", kYear, kMonth, kDay,
     [](const std::string& scratch) {
       // The directory is entered first and then removed by its full path, which leaves the
       // process in a directory where no file can be created.
       ASSERT_EQ(mkdir("gone", 0755), 0);
       ASSERT_EQ(chdir("gone"), 0);
       ASSERT_EQ(rmdir((scratch + "/gone").c_str()), 0);
     },
     ScratchIsEmpty},
    {"out_of_file_descriptors", kYear, kMonth, kDay,
     [](const std::string&) {
       ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved_fd_limit), 0);
       // Only the soft limit is lowered. The hard limit stays, so verify can raise the soft one
       // again without privileges.
       struct rlimit none = saved_fd_limit;
       none.rlim_cur = 0;  // every open fails with EMFILE
       ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
     },
     [](const std::string& scratch, const Writer& w) {
       // Restored before anything else, because listing the scratch directory needs a descriptor
       // itself.
       ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved_fd_limit), 0);
       ScratchIsEmpty(scratch, w);
     }},
    {"fifo_without_reader", kYear, kMonth, kDay,
     [](const std::string&) { MakeFifo(false, false); },
     [](const std::string&, const Writer&) {
       // No end of this FIFO was opened, so there is nothing to drain; only the alarm set by
       // MakeFifo has to be cancelled.
       alarm(0);
       EXPECT_EQ(ListDir("."), std::vector<std::string>{kName});
     }},
    {"fifo_with_reader", kYear, kMonth, kDay,
     [](const std::string&) { MakeFifo(true, false); },
     [](const std::string&, const Writer& w) {
       EXPECT_EQ(DrainFifo(), w.expected);
     }},
    {"fifo_full", kYear, kMonth, kDay,
     [](const std::string&) { MakeFifo(true, true); },
     [](const std::string&, const Writer&) {
       // The record is dropped whole, as for any failed write.
       EXPECT_EQ(DrainFifo(), std::string(fifo_filled, 'z'));
     }},
    {"dangling_link", kYear, kMonth, kDay,
     [](const std::string&) {
       // The target's folder does not exist, so O_CREAT cannot create the file through the link.
       // The link must remain as it was, with no folder made for it.
       ASSERT_EQ(symlink("missing-folder/260105.txt", kName), 0);
     },
     [](const std::string&, const Writer&) {
       char target[64] = {};
       ASSERT_GT(readlink(kName, target, sizeof target - 1), 0);
       EXPECT_STREQ(target, "missing-folder/260105.txt");
       EXPECT_EQ(ListDir("."), std::vector<std::string>{kName});
     }},
#endif
};

// The caller's error state, which a call must leave as it found it: errno,
// and on Windows the thread's last-error value too.
void SetErrorState() {
  errno = 12345;  // no value the library could produce
#if defined(_WIN32)
  SetLastError(12345);
#endif
}

void ExpectErrorStateKept() {
  EXPECT_EQ(errno, 12345);
#if defined(_WIN32)
  EXPECT_EQ(GetLastError(), 12345u);
#endif
}

// Named in test output instead of dumped as bytes.
void PrintTo(const Writer& value, std::ostream* os) { *os << value.name; }
void PrintTo(const Situation& value, std::ostream* os) { *os << value.name; }

class SituationTest
    : public testing_support::ScratchDirTest,
      public ::testing::WithParamInterface<std::tuple<Writer, Situation>> {};

TEST_P(SituationTest, ReturnsNormallyKeepsErrnoAndWritesOnlyWhatItShould) {
  const Writer& writer = std::get<0>(GetParam());
  const Situation& situation = std::get<1>(GetParam());
  LoadDaymark();  // bound before a situation can make loading fail
  LoadDayseal();
  situation.arrange(scratch());
  // A failed ASSERT inside arrange returns only from arrange, so the test has to stop itself here.
  if (HasFatalFailure()) return;

  // Set after arrange and checked before verify, since the system calls in both may change errno
  // themselves.
  SetErrorState();
  writer.call(situation.year, situation.month, situation.day);
  ExpectErrorStateKept();
  situation.verify(scratch(), writer);

  // Nothing is left behind that spoils the next ordinary call.
  fs::current_path(scratch());
  // A fresh directory is needed because the day-file name in the scratch directory may still be
  // taken by a directory, link or FIFO.
  fs::create_directory("next");
  fs::current_path("next");
  writer.call(kYear, kMonth, kDay);
  EXPECT_EQ(ReadFile(kName), writer.expected);
}

INSTANTIATE_TEST_SUITE_P(
    BothWriters, SituationTest,
    ::testing::Combine(::testing::ValuesIn(kWriters),
                       ::testing::ValuesIn(kSituations)),
    [](const ::testing::TestParamInfo<SituationTest::ParamType>& param) {
      return std::string(std::get<0>(param.param).name) + "_" +
             std::get<1>(param.param).name;
    });

class CreationTest : public testing_support::ScratchDirTest,
                     public ::testing::WithParamInterface<Writer> {};

TEST_P(CreationTest, MissingDayFileIsCreatedForReadingAndWritingByAll) {
#if defined(_WIN32)
  GetParam().call(kYear, kMonth, kDay);
  EXPECT_TRUE(fs::is_regular_file(kName));
  EXPECT_EQ(ReadFile(kName), GetParam().expected);
#else
  // A fixed mask makes the expected mode independent of the environment: 0666 without the 022 bits
  // is 0644. The old mask returns right after the call, before any check can leave the test.
  const mode_t old_mask = umask(022);
  GetParam().call(kYear, kMonth, kDay);
  umask(old_mask);
  EXPECT_EQ(ReadFile(kName), GetParam().expected);
  struct stat st;
  ASSERT_EQ(stat(kName, &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "0666 less the umask";
#endif
}

INSTANTIATE_TEST_SUITE_P(BothWriters, CreationTest,
                         ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer>& param) {
                           return std::string(param.param.name);
                         });

#if !defined(_WIN32)
class SignalTest : public testing_support::ScratchDirTest,
                   public ::testing::WithParamInterface<Writer> {};

// Changed by the signal handler while the test loop runs, hence the volatile sig_atomic_t type.
volatile std::sig_atomic_t signals_seen = 0;

TEST_P(SignalTest, RecordsStayWholeWhileSignalsKeepArriving) {
  // No SA_RESTART: every signal that lands in a system call interrupts it.
  struct sigaction action = {}, old_action;
  action.sa_handler = [](int) { signals_seen = signals_seen + 1; };
  sigemptyset(&action.sa_mask);
  // The handler has to be in place before the timer starts, because an unhandled SIGALRM ends the
  // process.
  ASSERT_EQ(sigaction(SIGALRM, &action, &old_action), 0);
  // Each pair is seconds and microseconds, for the repeat interval and the first expiry. The
  // all-zero value disarms the timer.
  struct itimerval every_20us = {{0, 20}, {0, 20}}, stop = {};
  signals_seen = 0;
  ASSERT_EQ(setitimer(ITIMER_REAL, &every_20us, nullptr), 0);

  constexpr int kCalls = 20000;
  int errno_changed = 0;
  for (int i = 0; i < kCalls; ++i) {
    errno = 12345;
    GetParam().call(kYear, kMonth, kDay);
    errno_changed += errno != 12345;
  }
  // Disarmed before the old handler returns; in the other order a late signal could meet the
  // default action and kill the test.
  setitimer(ITIMER_REAL, &stop, nullptr);
  sigaction(SIGALRM, &old_action, nullptr);

  // Without at least one delivered signal the checks below would prove nothing about interruption.
  EXPECT_GT(signals_seen, 0);
  EXPECT_EQ(errno_changed, 0);
  const std::string file = ReadFile(kName);
  // Checked first, so the loop below can step through the file in whole records: 20000 calls must
  // leave exactly 20000 of them.
  ASSERT_EQ(file.size(), kCalls * GetParam().expected.size());
  for (std::size_t offset = 0; offset < file.size();
       offset += GetParam().expected.size()) {
    ASSERT_EQ(
        file.compare(offset, GetParam().expected.size(), GetParam().expected),
        0)
        << "torn record at offset " << offset;
  }
}

INSTANTIATE_TEST_SUITE_P(BothWriters, SignalTest, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer>& param) {
                           return std::string(param.param.name);
                         });

class FullDiskTest : public testing_support::ScratchDirTest,
                     public ::testing::WithParamInterface<Writer> {};

TEST_P(FullDiskTest, KeepsWhatTheFileSystemAcceptedAndNothingElse) {
  // A one-page file system of this process's own, in a private mount
  // namespace, so nothing outside the test sees it.
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    // Reached when either call fails, typically for lack of privileges, and errno names the cause.
    // The test then skips, as it must not mount anything in the shared namespace.
    GTEST_SKIP() << "needs a private mount namespace: " << strerror(errno);
  }
  ASSERT_TRUE(fs::create_directory("disk"));
  if (mount("dayfile-test", "disk", "tmpfs", 0, "size=4k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs: " << strerror(errno);
  }
  ASSERT_EQ(chdir("disk"), 0);
  // Room for exactly 10 more bytes in the one page.
  const std::string before(4096 - 10, 'x');
  // Fills 4086 of the 4096 bytes, so the file system can accept only the start of the next record.
  WriteFile(kName, before);

  SetErrorState();
  GetParam().call(kYear, kMonth, kDay);
  ExpectErrorStateKept();
  // The first write is cut short after 10 bytes and the attempt to finish it fails, so the file
  // ends with the record's first 10 bytes.
  EXPECT_EQ(ReadFile(kName), before + GetParam().expected.substr(0, 10));

  // The working directory must leave the mount first, or umount fails because it is busy.
  fs::current_path(scratch());
  EXPECT_EQ(umount("disk"), 0);
}

INSTANTIATE_TEST_SUITE_P(BothWriters, FullDiskTest,
                         ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer>& param) {
                           return std::string(param.param.name);
                         });

#endif  // !_WIN32

}  // namespace
