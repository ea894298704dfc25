// SPDX-License-Identifier: MIT
// Files on POSIX systems: read in blocks or mapped, and the guard that turns
// a mapped page that cannot be read into a failed call.
#include <fcntl.h>
#include <poll.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "reader/input.h"

namespace day {

namespace {

int Fd(long long handle) { return static_cast<int>(handle); }

}  // namespace

void Input::Close() {
  if (owned_ && handle_ >= 0) close(Fd(handle_));
  handle_ = -1;
  owned_ = false;
}

Status Input::Open(const std::string& path) {
  *this = Input();
  int fd = STDIN_FILENO;
  if (path != "-") {
    // O_NONBLOCK: a FIFO with no writer must not hang the open; it is
    // cleared straight after, so reads wait for a writer's bytes as usual.
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return ErrnoStatus(errno);
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  struct stat st;
  const int stat_error = fstat(fd, &st) != 0   ? errno
                         : S_ISDIR(st.st_mode) ? EISDIR
                                               : 0;
  if (stat_error != 0) {
    if (fd != STDIN_FILENO) close(fd);
    return ErrnoStatus(stat_error);
  }
  handle_ = fd;
  owned_ = fd != STDIN_FILENO;
  regular_ = S_ISREG(st.st_mode);
  if (regular_ && fd == STDIN_FILENO) {
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at > 0) base_ = static_cast<std::uint64_t>(at);
  }
  return Status();
}

std::uint64_t Input::Size() const {
  struct stat st;
  if (!regular_ || fstat(Fd(handle_), &st) != 0) return 0;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  return size > base_ ? size - base_ : 0;
}

Status Input::Read(std::uint8_t* buffer, std::size_t size, std::size_t& got) {
  // A signal while waiting on a pipe is handed up, not retried, so that a
  // stop asked for can end the read.
  const ssize_t n = read(Fd(handle_), buffer, size);
  got = n > 0 ? static_cast<std::size_t>(n) : 0;
  return n >= 0 ? Status() : ErrnoStatus(errno);
}

Status Input::ReadAt(std::uint64_t offset, std::uint8_t* buffer,
                     std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n = pread(Fd(handle_), buffer + got, size - got,
                            static_cast<off_t>(base_ + offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ErrnoStatus(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return Status();
}

Status Input::Seek(std::uint64_t offset) {
  if (lseek(Fd(handle_), static_cast<off_t>(base_ + offset), SEEK_SET) < 0) {
    return ErrnoStatus(errno);
  }
  return Status();
}

bool Input::HasBytesNow() const {
  if (regular_) return true;
  pollfd fd = {Fd(handle_), POLLIN, 0};
  return poll(&fd, 1, 0) != 0;
}

const std::uint8_t* Input::Map(std::uint64_t start, std::size_t length) {
  // Not where offsets are shifted: the page boundaries would not line up.
  if (!regular_ || base_ != 0) return nullptr;
  // Pages come in by faults as the scan meets them (each fault maps a run of
  // cached pages around it): measured cheaper than MAP_POPULATE, which maps
  // the whole window before the scan starts.
  void* const view = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, Fd(handle_),
                          static_cast<off_t>(start));
  return view == MAP_FAILED ? nullptr : static_cast<const std::uint8_t*>(view);
}

void Input::Unmap(const std::uint8_t* view, std::size_t length) {
  munmap(const_cast<std::uint8_t*>(view), length);
}

std::uint64_t Input::MapAlignment() {
  return static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

bool Input::ChangedWithin(int seconds) const {
  struct stat st;
  if (fstat(Fd(handle_), &st) != 0) return true;
  return st.st_mtime >= time(nullptr) - seconds;
}

bool Input::Identify(Identity& identity) const {
  struct stat st;
  if (fstat(Fd(handle_), &st) != 0) return false;
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.inode = static_cast<std::uint64_t>(st.st_ino);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  identity.size = size > base_ ? size - base_ : 0;
  identity.modified_ns =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
      st.st_mtim.tv_nsec;
  identity.changed_ns =
      static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 +
      st.st_ctim.tv_nsec;
  return true;
}

bool Input::IsStill(const std::string& path) const {
  struct stat ours, theirs;
  return fstat(Fd(handle_), &ours) == 0 && stat(path.c_str(), &theirs) == 0 &&
         ours.st_dev == theirs.st_dev && ours.st_ino == theirs.st_ino;
}

// A mapped page that can no longer be read raises SIGBUS in the thread
// that touched it. During a guarded call that ends the call, not the
// process; each thread keeps its own way out, so that threads scanning
// mapped parts at once each end their own call.
namespace {

thread_local sigjmp_buf bus_error_exit;
thread_local volatile std::sig_atomic_t in_guarded_call = 0;

extern "C" void OnBusError(int signal_number) {
  if (in_guarded_call) siglongjmp(bus_error_exit, 1);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

bool RunGuardedAgainstBusErrors(void (*fn)(void*), void* context) {
  static const bool installed = [] {
    struct sigaction action = {};
    action.sa_handler = OnBusError;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, nullptr) == 0;
  }();
  (void)installed;
  if (sigsetjmp(bus_error_exit, 1) != 0) {
    in_guarded_call = 0;
    return false;
  }
  in_guarded_call = 1;
  fn(context);
  in_guarded_call = 0;
  return true;
}

}  // namespace day
