// SPDX-License-Identifier: MIT
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "writer/file.h"

namespace day {

namespace {

// The host's errno is not ours to change.
class ErrnoKeeper {
 public:
  ErrnoKeeper() : saved_(errno) {}
  ~ErrnoKeeper() { errno = saved_; }
  ErrnoKeeper(const ErrnoKeeper&) = delete;
  ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

 private:
  const int saved_;
};

// O_APPEND: every write lands at the current end, even with other writers.
// O_CREAT with 0666: a missing file is created, the host's umask decides.
// O_CLOEXEC: the descriptor never leaks into a child the host execs meanwhile.
// O_NOCTTY: a day-file name that happens to be a terminal never becomes the
//   host's controlling terminal.
// O_NONBLOCK: nothing at the day-file name can make the call wait. A FIFO
//   with no reader fails the open at once (ENXIO), a full one fails the write
//   (EAGAIN) and the record is dropped; regular files ignore the flag, so
//   their open, write and close are exactly as without it.
constexpr int kOpenFlags =
    O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr mode_t kCreateMode = 0666;

// One write for the whole buffer keeps records from several threads or
// processes from interleaving; the loop only finishes a write that a signal
// or the file system cut short.
void WriteAll(int fd, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // e.g. a full disk: what was accepted stays
    }
    if (written == 0) return;  // no progress is possible
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

void AppendWholeToFile(const char* name, const std::uint8_t* bytes,
                       std::size_t size) noexcept {
  ErrnoKeeper keep_errno;
  int fd;
  do {
    fd = ::open(name, kOpenFlags, kCreateMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  WriteAll(fd, bytes, size);
  // Not retried on EINTR: on Linux the descriptor is gone either way, and a
  // retry could close one another thread has just been given.
  ::close(fd);
}

}  // namespace day
