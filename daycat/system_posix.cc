// SPDX-License-Identifier: MIT
// daycat's own calls on POSIX systems: stop signals through a pipe, so that
// a wait can end on them, and the writes that a stop can cut short.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "daycat/system.h"

namespace daycat {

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

int StopDescriptor() { return stop_pipe[0]; }

day::Status WriteAll(int fd, const char* bytes, std::size_t size) {
  // Where a stop can be asked for, each piece waits until it can be taken
  // whole or a stop comes: one page at most, as a pipe takes it at once.
  const bool stoppable = stop_pipe[0] >= 0;
  while (size > 0) {
    std::size_t piece = std::min<std::size_t>(size, std::size_t{1} << 30);
    if (stoppable) {
      if (stop_requested) return day::ErrnoStatus(EINTR);
      pollfd fds[2] = {{fd, POLLOUT, 0}, {stop_pipe[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) {
        return day::ErrnoStatus(errno);
      }
      if (stop_requested) return day::ErrnoStatus(EINTR);
      if ((fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) == 0) continue;
      piece = std::min<std::size_t>(piece, 4096);
    }
    const ssize_t n = write(fd, bytes, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return day::ErrnoStatus(n < 0 ? errno : EIO);
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return day::Status();
}

bool StandardInputIsData() {
  struct stat status = {};
  return fstat(STDIN_FILENO, &status) == 0 &&
         (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) ||
          S_ISREG(status.st_mode));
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

}  // namespace daycat
