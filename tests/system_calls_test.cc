// SPDX-License-Identifier: MIT
// What a call asks of the operating system. This binary defines open, write
// and close itself and exports them, so the loaded libraries bind to these
// instead of the C library's: each call is recorded, passed on as a raw
// system call, and may be made to fail or fall short on purpose.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

#include "expected_records.h"
#include "library_loader.h"
#include "scratch_dir.h"

namespace {

// The fault to inject into the traced calls. The "once" scripts hit only the first call of their
// kind, so a retry goes through to the kernel.
enum class Script {
  kPass,
  kOpenInterruptedOnce,
  kWriteInterruptedOnce,
  kWriteShortOnce,  // the first write takes only kShortBytes
  kWriteFails,      // every write: ENOSPC
};
constexpr std::size_t kShortBytes = 10;

// Filled in only while `on` is set. Assigning a fresh Trace{} clears the counts and the script
// together, which keeps one case from leaking into the next.
struct Trace {
  bool on = false;
  Script script = Script::kPass;
  int opens = 0;
  // Flags and mode are those of the latest open, so after a retry they describe the second
  // attempt.
  int open_flags = 0;
  mode_t open_mode = 0;
  std::vector<std::size_t> writes;  // sizes asked for
  int closes = 0;
};
Trace trace;

int TracedOpen(const char* path, int flags, mode_t mode) {
  if (trace.on) {
    ++trace.opens;
    trace.open_flags = flags;
    trace.open_mode = mode;
    // The count has already gone up, so 1 means this is the first open. It fails without reaching
    // the kernel, and the retry arrives as 2.
    if (trace.script == Script::kOpenInterruptedOnce && trace.opens == 1) {
      errno = EINTR;
      return -1;
    }
  }
  return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

// A caller passes a mode only along with O_CREAT; reading the argument without it would be
// undefined behaviour.
mode_t ModeArgument(int flags, va_list args) {
  return (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return TracedOpen(path, flags, mode);
}

// Code built for 64-bit file offsets may bind to this name instead of open, so both lead to the
// same trace.
extern "C" int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return TracedOpen(path, flags, mode);
}

extern "C" ssize_t write(int fd, const void* buffer, std::size_t size) {
  if (trace.on) {
    // Recorded before the size is cut or the call fails, so the trace holds what the caller asked
    // for, not what was written.
    trace.writes.push_back(size);
    const bool first = trace.writes.size() == 1;
    if (trace.script == Script::kWriteFails ||
        (trace.script == Script::kWriteInterruptedOnce && first)) {
      errno = trace.script == Script::kWriteFails ? ENOSPC : EINTR;
      return -1;
    }
    if (trace.script == Script::kWriteShortOnce && first) {
      // The kernel really writes these 10 bytes and returns 10, leaving the caller to send the
      // rest: a 40-byte record would be traced as 40, then 30.
      size = kShortBytes;
    }
  }
  return syscall(SYS_write, fd, buffer, size);
}

extern "C" int close(int fd) {
  if (trace.on) ++trace.closes;
  return static_cast<int>(syscall(SYS_close, fd));
}

namespace {

using testing_support::ClosingBytes;
using testing_support::k1970;
using testing_support::MarkBytes;
using testing_support::ReadFile;

struct Writer {
  const char* name;
  void (*call)();
  std::string expected;
};

// Both calls use the date 2026-01-05, hence the file name 260105.txt in the test, and the time
// k1970, which the expected bytes hold as 0.
const Writer kWriters[] = {
    {"Daymark",
     [] {
       testing_support::LoadDaymark()(2026, 1, 5, k1970, 1, 1, 0, 0, 0, 2, 3, 4,
                                      5);
     },
     MarkBytes(1, 0, 'A', 2, 3, 4, 5)},
    {"Dayseal",
     [] { testing_support::LoadDayseal()(2026, 1, 5, k1970, 1, 2, 3, 4, 5); },
     ClosingBytes(1, 2, 3, 4, 5, 0)},
};

struct Case {
  const char* name;
  Script script;
  int opens;
  // Sizes of the writes asked for, in terms of the record size n.
  std::vector<std::size_t> (*writes)(std::size_t n);
  // False where no byte gets through: the file is then expected to be empty.
  bool record_lands;
};

const Case kCases[] = {
    {"one_open_one_write_one_close", Script::kPass, 1,
     [](std::size_t n) { return std::vector<std::size_t>{n}; }, true},
    {"interrupted_open_is_retried", Script::kOpenInterruptedOnce, 2,
     [](std::size_t n) { return std::vector<std::size_t>{n}; }, true},
    {"interrupted_write_is_retried", Script::kWriteInterruptedOnce, 1,
     [](std::size_t n) {
       return std::vector<std::size_t>{n, n};
     },
     true},
    {"short_write_is_finished", Script::kWriteShortOnce, 1,
     [](std::size_t n) {
       return std::vector<std::size_t>{n, n - kShortBytes};
     },
     true},
    {"failed_write_is_not_retried", Script::kWriteFails, 1,
     [](std::size_t n) { return std::vector<std::size_t>{n}; }, false},
};

// Named in test output instead of dumped as bytes.
void PrintTo(const Writer& value, std::ostream* os) { *os << value.name; }
void PrintTo(const Case& value, std::ostream* os) { *os << value.name; }

class SystemCallsTest
    : public testing_support::ScratchDirTest,
      public ::testing::WithParamInterface<std::tuple<Writer, Case>> {};

TEST_P(SystemCallsTest, AsksTheOperatingSystemForExactlyOneAppend) {
  const Writer& writer = std::get<0>(GetParam());
  const Case& c = std::get<1>(GetParam());
  writer.call();  // binds the library before anything is traced
  // Removes the first call's record, so the traced call must create the file anew and its content
  // is one record alone. It also proves that the untraced call wrote under this name.
  ASSERT_EQ(unlink("260105.txt"), 0);

  trace = Trace{};
  trace.script = c.script;
  // An arbitrary marker: the writer must leave the caller's errno as it was, even after an
  // injected EINTR or ENOSPC.
  errno = 12345;
  trace.on = true;
  writer.call();
  // Switched off before the checks, so that file access by the test itself is neither counted nor
  // made to fail.
  trace.on = false;
  EXPECT_EQ(errno, 12345);

  EXPECT_EQ(trace.opens, c.opens);
  EXPECT_EQ(trace.open_flags,
            O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  EXPECT_EQ(trace.open_mode, 0666u);
  EXPECT_EQ(trace.writes, c.writes(writer.expected.size()));
  // One close in every case, the failed write included, so no descriptor leaks.
  EXPECT_EQ(trace.closes, 1);
  EXPECT_EQ(ReadFile("260105.txt"), c.record_lands ? writer.expected : "");
}

// Two writers by five cases give ten tests, with names such as Dayseal_short_write_is_finished.
// GoogleTest needs these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    BothWriters, SystemCallsTest,
    ::testing::Combine(::testing::ValuesIn(kWriters),
                       ::testing::ValuesIn(kCases)),
    [](const ::testing::TestParamInfo<SystemCallsTest::ParamType>& param) {
      return std::string(std::get<0>(param.param).name) + "_" +
             std::get<1>(param.param).name;
    });

}  // namespace
