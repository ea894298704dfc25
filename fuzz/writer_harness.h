// SPDX-License-Identifier: MIT
// What both fuzzers share: turning input bytes into arguments, a scratch
// folder to write in, and the invariants checked after every call. The
// expected bytes are rebuilt here from the format's rules, independently of
// the writers' own code.
#ifndef FUZZ_WRITER_HARNESS_H_
#define FUZZ_WRITER_HARNESS_H_

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz {

// Takes fixed-size values from the input in order; past its end, zeros.
class ArgumentReader {
 public:
  ArgumentReader(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size) {}

  template <typename T>
  T Take() {
    unsigned char bytes[sizeof(T)] = {};
    for (std::size_t i = 0; i < sizeof(T) && pos_ < size_; ++i) {
      bytes[i] = data_[pos_++];
    }
    T value;
    std::memcpy(&value, bytes, sizeof(T));  // any bit pattern, NaNs included
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Every call starts with the date of its day file and the caller's time.
struct DateAndTime {
  std::int32_t year, month, day;
  double time_1904;
};

inline DateAndTime TakeDateAndTime(ArgumentReader& in) {
  DateAndTime d;
  d.year = in.Take<std::int32_t>();
  d.month = in.Take<std::int32_t>();
  d.day = in.Take<std::int32_t>();
  d.time_1904 = in.Take<double>();
  return d;
}

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "broken invariant: %s\n", what);
  std::abort();
}

inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// A folder of the fuzzer's own. The writers write into the working
// directory, but libFuzzer resolves its corpus and artifact paths against the
// one it was started in, so the scratch folder is entered only around a call.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") +
                       "/dayfile-fuzz.XXXXXX";
    Check(mkdtemp(&path[0]) != nullptr, "cannot make a scratch folder");
    home_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    scratch_ = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(home_ >= 0 && scratch_ >= 0, "cannot open the folders");
  }
  void Enter() const { Check(fchdir(scratch_) == 0, "cannot enter scratch"); }
  void Leave() const { Check(fchdir(home_) == 0, "cannot leave scratch"); }

 private:
  int home_ = -1;
  int scratch_ = -1;
};

inline int CountEntries() {
  int count = 0;
  DIR* dir = opendir(".");
  Check(dir != nullptr, "cannot list the scratch folder");
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 &&
        std::strcmp(entry->d_name, "..") != 0) {
      ++count;
    }
  }
  closedir(dir);
  return count;
}

// Keeps the folder small: every day file is removed once there are many.
inline void PruneScratchFolder() {
  if (CountEntries() < 256) return;
  DIR* dir = opendir(".");
  Check(dir != nullptr, "cannot list the scratch folder");
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') unlink(entry->d_name);
  }
  closedir(dir);
}

// The time rule: subtract, multiply, truncate; the marker where no int64 fits.
inline std::int64_t ExpectedMillis(double time_1904) {
  const double millis = (time_1904 - 2082844800.0) * 1000.0;
  if (std::isnan(millis) || millis >= 0x1p63 || millis < -0x1p63) {
    return INT64_MIN;
  }
  return static_cast<std::int64_t>(std::trunc(millis));
}

inline void AppendLe(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out += static_cast<char>((value >> (8 * i)) & 0xff);
  }
}

// Calls `write` once with the date and checks what it left behind: the day
// file grew by exactly `expected` for a date with a name, and for one
// without, nothing at all was created; errno is untouched either way.
template <typename WriteFn>
void CheckOneCallIn(std::int32_t year, std::int32_t month, std::int32_t day,
                    const std::string& expected, WriteFn write) {
  PruneScratchFolder();
  const bool named =
      year >= 0 && month >= 0 && month <= 99 && day >= 0 && day <= 99;
  char name[32] = {};
  std::snprintf(name, sizeof name, "%02d%02d%02d.txt",
                static_cast<int>(year % 100), static_cast<int>(month),
                static_cast<int>(day));
  struct stat st;
  const off_t before = named && stat(name, &st) == 0 ? st.st_size : 0;
  const int entries_before = named ? 0 : CountEntries();

  errno = 4242;
  write();
  Check(errno == 4242, "errno changed");

  if (!named) {
    Check(CountEntries() == entries_before, "a file appeared for no name");
    return;
  }
  Check(stat(name, &st) == 0, "the day file is missing");
  Check(st.st_size == before + static_cast<off_t>(expected.size()),
        "the day file did not grow by exactly one record");
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  Check(fd >= 0, "cannot read the day file back");
  std::string got(expected.size(), '\0');
  const ssize_t n = pread(fd, &got[0], got.size(), before);
  close(fd);
  Check(n == static_cast<ssize_t>(got.size()) && got == expected,
        "the new record does not decode back to the arguments");
}

template <typename WriteFn>
void CheckOneCall(std::int32_t year, std::int32_t month, std::int32_t day,
                  const std::string& expected, WriteFn write) {
  static const ScratchFolder scratch;
  scratch.Enter();
  CheckOneCallIn(year, month, day, expected, write);
  scratch.Leave();
}

}  // namespace fuzz

#endif  // FUZZ_WRITER_HARNESS_H_
