// SPDX-License-Identifier: MIT
// The input layer on POSIX systems: files read in blocks or mapped, folders
// listed with readdir, stop signals through a pipe, and following by
// inotify on Linux (looking again every kPollMilliseconds elsewhere, and on
// network file systems).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/inotify.h>
#include <sys/statfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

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
  got = 0;
  for (;;) {
    const ssize_t n = read(Fd(handle_), buffer, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return Status();
    }
    // A signal while waiting on a pipe is handed up, so that a stop asked
    // for can end the read.
    return ErrnoStatus(errno);
  }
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

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

std::int64_t LocalClockMs() {
  struct timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local = {};
  const time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  return (static_cast<std::int64_t>(now.tv_sec) + local.tm_gmtoff) * 1000 +
         now.tv_nsec / 1000000;
}

std::size_t AvailableCores() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
  }
#endif
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::size_t>(online) : 1;
}

void SleepMilliseconds(int milliseconds) {
  struct timespec wait = {milliseconds / 1000,
                          static_cast<long>(milliseconds % 1000) * 1000000};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::string ResolvedPath(const std::string& path) {
  char* const resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string out = resolved;
  free(resolved);
  return out;
}

bool IsRegularFile(const std::string& path, std::uint64_t& size) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool IsDirectory(const std::string& path) {
  struct stat st;
  return path != "-" && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

const char kPathSeparators[] = "/";

Status ListFolder(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  DIR* const d = opendir(dir.c_str());
  if (d == nullptr) return ErrnoStatus(errno);
  errno = 0;
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int read_error = errno;
  closedir(d);
  return read_error != 0 ? ErrnoStatus(read_error) : Status();
}

// Stop requests reach the waiting follower through a pipe, so that the wait
// itself needs no timeout.
namespace {

int stop_pipe[2] = {-1, -1};
volatile std::sig_atomic_t stop_requested = 0;

extern "C" void OnStopSignal(int) {
  stop_requested = 1;
  const int saved = errno;
  const char byte = 0;
  if (stop_pipe[1] >= 0) (void)!write(stop_pipe[1], &byte, 1);
  errno = saved;
}

#if defined(__linux__)
// File systems whose changes made elsewhere never reach inotify.
bool IsNetworkFileSystem(const std::string& path) {
  struct statfs fs;
  if (statfs(path.c_str(), &fs) != 0) return true;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x65735546UL:  // FUSE
    case 0x01021997UL:  // 9P
    case 0x00C36400UL:  // Ceph
    case 0x5346414FUL:  // AFS
    case 0x73757245UL:  // Coda
    case 0x564CUL:      // NCP
      return true;
    default:
      return false;
  }
}
#endif

}  // namespace

void CatchStopSignals() {
  if (stop_pipe[0] < 0) {
    if (pipe(stop_pipe) != 0) {
      stop_pipe[0] = stop_pipe[1] = -1;
    } else {
      for (const int fd : stop_pipe) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      }
    }
  }
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return stop_requested != 0; }

Status WriteAll(int fd, const char* bytes, std::size_t size) {
  // Where a stop can be asked for, each piece waits until it can be taken
  // whole or a stop comes: one page at most, as a pipe takes it at once.
  const bool stoppable = stop_pipe[0] >= 0;
  while (size > 0) {
    std::size_t piece = std::min<std::size_t>(size, std::size_t{1} << 30);
    if (stoppable) {
      if (stop_requested) return ErrnoStatus(EINTR);
      pollfd fds[2] = {{fd, POLLOUT, 0}, {stop_pipe[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return ErrnoStatus(errno);
      if (stop_requested) return ErrnoStatus(EINTR);
      if ((fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) == 0) continue;
      piece = std::min<std::size_t>(piece, 4096);
    }
    const ssize_t n = write(fd, bytes, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return ErrnoStatus(n < 0 ? errno : EIO);
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return Status();
}

ChangeWatcher::ChangeWatcher() {
#if defined(__linux__)
  notify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
#endif
}

ChangeWatcher::~ChangeWatcher() {
  if (notify_ >= 0) close(notify_);
}

void ChangeWatcher::Watch(const std::string& dir) {
  dir_ = dir;
  AddWatch();
}

void ChangeWatcher::AddWatch() {
  polling_ = true;
  everything_ = true;
#if defined(__linux__)
  if (notify_ < 0) return;
  if (watch_ >= 0) inotify_rm_watch(notify_, watch_);
  // Changes to the folder's files and to the folder itself: bytes appended,
  // a file created (the next day), deleted, renamed or truncated, the
  // folder moved away or deleted.
  watch_ = inotify_add_watch(notify_, dir_.c_str(),
                             IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                 IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                 IN_DELETE_SELF | IN_MOVE_SELF);
  polling_ = watch_ < 0 || IsNetworkFileSystem(dir_);
#endif
}

void ChangeWatcher::PollOnly() {
  poll_only_ = true;
  polling_ = true;
}

bool ChangeWatcher::Wait() {
  changed_.clear();
  everything_ = polling_ || poll_only_;
  if (stop_requested) return false;
#if defined(__linux__)
  // The folder went (moved away, deleted): it is watched again by its name
  // once something is there, a new folder made in its place.
  if (notify_ >= 0 && watch_ < 0 && !poll_only_ && IsDirectory(dir_)) {
    AddWatch();
    // What changed in it before the watch began was never told: look at
    // all of it now rather than wait for the next change.
    everything_ = true;
    return stop_requested == 0;
  }
#endif
  const bool notified = !polling_ && !poll_only_ && notify_ >= 0;
  pollfd fds[2] = {{stop_pipe[0], POLLIN, 0}, {notify_, POLLIN, 0}};
  const nfds_t count = notified ? 2 : 1;
  const int ready = poll(fds, count, notified ? -1 : kPollMilliseconds);
  if (ready > 0 && notified && (fds[1].revents & POLLIN)) ReadEvents();
  return stop_requested == 0;
}

void ChangeWatcher::ReadEvents() {
#if defined(__linux__)
  alignas(inotify_event) char events[16384];
  ssize_t n;
  while ((n = read(notify_, events, sizeof events)) > 0) {
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, events + at, sizeof event);
      if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        // The watch stays on the folder that moved, not on its name.
        if (watch_ >= 0) inotify_rm_watch(notify_, watch_);
        watch_ = -1;
        polling_ = true;
        everything_ = true;
      } else if (event.mask & IN_Q_OVERFLOW) {
        everything_ = true;
      } else if (event.len > 0) {
        changed_.emplace_back(events + at + sizeof event);
      }
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
#endif
}

}  // namespace day
